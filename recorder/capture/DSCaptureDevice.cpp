/*
 * Starts with no filter and, when destroyed, releases the one a derived class bound.
 */
#include "DSCaptureDevice.h"

DSCaptureDevice::DSCaptureDevice() : m_pFilter(nullptr)
{
}

DSCaptureDevice::~DSCaptureDevice()
{
    if (m_pFilter) {
        m_pFilter->Release();
        m_pFilter = nullptr;
    }
}

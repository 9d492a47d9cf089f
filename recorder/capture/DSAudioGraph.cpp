/*
 * This destructor body runs before the base class's, which then finds m_pSampleGrabber null.
 */
#include "DSAudioGraph.h"

DSAudioGraph::~DSAudioGraph()
{
    if (m_pSampleGrabber) {
        m_pSampleGrabber->Release();
        m_pSampleGrabber = nullptr;
    }
}

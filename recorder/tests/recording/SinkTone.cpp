#include "SinkTone.h"

#include <cstdlib>

#include "LoopbackTesting.h"

SinkTone::SinkTone(const std::string& sink, int frequency)
{
    std::string output;
    // On success pactl prints the new module's index, which Stop needs to unload it.
    if (Pactl("load-module module-sine sink=" + sink + " frequency=" + std::to_string(frequency), &output) == 0)
        m_module = std::atoi(output.c_str());
}

void SinkTone::Stop()
{
    if (m_module > 0)
        Pactl("unload-module " + std::to_string(m_module));
    // Makes a second Stop, such as the destructor's, do nothing.
    m_module = 0;
}

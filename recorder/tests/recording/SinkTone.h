#pragma once
// A sine that the test PulseAudio plays into one of its sinks (module-sine, generated inside
// the sound server, so a busy machine cannot starve it) until it is stopped or destroyed.

#include <string>

class SinkTone {
public:
    SinkTone(const std::string& sink, int frequency);
    ~SinkTone() { Stop(); }
    SinkTone(const SinkTone&) = delete;
    SinkTone& operator=(const SinkTone&) = delete;

    bool Playing() const { return m_module > 0; }
    void Stop();

private:
    int m_module = 0;
};

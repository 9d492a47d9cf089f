// Figures for the byte buffers and the logger; nothing is asserted.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Buffer.h"
#include "HeaderBuffer.h"
#include "Logger.h"
#include "TempFolder.h"

namespace {

// Elapsed time from an earlier Now() reading. Both counts become double before the division, since
// a whole-number division would drop the fraction of a second.
double Seconds(const LARGE_INTEGER& start)
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

LARGE_INTEGER Now()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now;
}

// A queue that stays short: 4 KB in, 4 KB out.
void ByteQueue()
{
    nsComm::CBuffer buffer;
    std::vector<unsigned char> chunk(4096, 'q');
    const int rounds = 200000;
    const LARGE_INTEGER start = Now();
    for (int i = 0; i < rounds; ++i) {
        // Each round puts in and takes out the same 4096 bytes, so the queue is empty again before
        // the next write.
        buffer.Write(chunk.data(), 4096);
        buffer.Read(chunk.data(), 4096, 1);
    }
    const double seconds = Seconds(start);
    // 200000 rounds of 4096 bytes are 819.2 million bytes, counted once though they go in and out:
    // 0.5 s would print as 1638 MB/s.
    printf("CBuffer, 4 KB write + read-and-remove: %.0f MB/s (%d rounds in %.2f s)\n",
           rounds * 4096.0 / seconds / 1e6, rounds, seconds);
}

// Removal from the front moves the rest of the block down: the cost grows with the data held.
void ByteQueueBacklog()
{
    for (unsigned int backlog : {64u * 1024, 1024u * 1024}) {
        nsComm::CBuffer buffer;
        std::vector<unsigned char> chunk(backlog, 'b');
        // Filled before the clock starts. Each round then adds and removes 4096 bytes, so the
        // amount held is back at backlog after every round.
        buffer.Write(chunk.data(), backlog);
        const int rounds = 2000;
        const LARGE_INTEGER start = Now();
        for (int i = 0; i < rounds; ++i) {
            buffer.Write(chunk.data(), 4096);
            buffer.Read(chunk.data(), 4096, 1);
        }
        const double seconds = Seconds(start);
        printf("CBuffer with %u KB held, 4 KB write + read-and-remove: %.1f us each\n",
               backlog / 1024, seconds / rounds * 1e6);
    }
}

void PacketRecords()
{
    for (unsigned int size : {16u, 1024u}) {
        std::vector<unsigned char> record(size, 'r');
        const int records = 20000;
        // The clock starts before the packet is constructed, so the figure includes its
        // construction.
        const LARGE_INTEGER start = Now();
        nsFenwyComm::CHeaderBuffer packet;
        for (int i = 0; i < records; ++i)
            packet.Write(record.data(), size, 0);
        const double seconds = Seconds(start);
        printf("CHeaderBuffer, %d records of %u bytes appended: %.2f us each, %llu KB block\n",
               records, size, seconds / records * 1e6, packet.GetMemSize() / 1024);

        // The call with a null target supplies the size for the vector. It runs before the second
        // clock starts, so sizing and allocation stay out of the round trip.
        std::vector<unsigned char> bytes(packet.ToString(nullptr, 0));
        const LARGE_INTEGER trip = Now();
        packet.ToString(bytes.data(), 0);
        nsFenwyComm::CHeaderBuffer loaded(bytes.data(), static_cast<int>(bytes.size()));
        printf("CHeaderBuffer, round trip of a %zu KB packet: %.2f ms\n", bytes.size() / 1024,
               Seconds(trip) * 1e3);
    }
}

void LoggerToFile()
{
    // Declared before the logger and so destroyed after it: the folder outlives the log files'
    // writer.
    TempFolder folder;
    Tavrin::Logger logger;
    logger.open(true, Tavrin::LOG_INFO, L"%Y-%m-%d %H:%M:%S");
    logger.addFileAppender(folder / L"bench.log", Tavrin::OPEN_TRUNCATE, 1024 * 1024, true);
    const int lines = 20000;
    const LARGE_INTEGER start = Now();
    for (int i = 0; i < lines; ++i)
        logger.log(Tavrin::LOG_INFO, L"line %d of the benchmark, 录音 %s\n", i, L"ok");
    // Read before close, so the cost of closing is not in the figure; the files are counted after
    // it.
    const double seconds = Seconds(start);
    logger.close();
    printf("Logger to a rotating file: %.1f us per line (%zu files)\n", seconds / lines * 1e6,
           folder.Names().size());
}

} // namespace

int main()
{
    ByteQueue();
    ByteQueueBacklog();
    PacketRecords();
    LoggerToFile();
    return 0;
}

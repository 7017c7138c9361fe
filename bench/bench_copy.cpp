// Copies SOURCE into the folder DEST with the explorer's transfer engine (staging, no-replace
// publish) and prints the wall time in milliseconds, including a sync of the destination. By
// default the copy runs as the window runs it: on the operation queue's thread, reporting its
// progress; --direct calls the engine on this thread with nobody watching.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <fcntl.h>
#include <unistd.h>

#include "fileops/clipboard.hpp"
#include "fileops/operation_queue.hpp"
#include "fileops/transfer.hpp"

int main(int argc, char** argv)
{
    const bool direct = argc == 4 && std::strcmp(argv[1], "--direct") == 0;
    if (argc != 3 && !direct) {
        std::fprintf(stderr, "usage: bench_copy [--direct] SOURCE DEST_FOLDER\n");
        return 2;
    }
    const char* source = argv[argc - 2];
    const char* dest = argv[argc - 1];
    auto start = std::chrono::steady_clock::now();
    std::string failure;
    if (direct) {
        if (auto outcome = file_explorer::transfer(source, dest, file_explorer::TransferMode::Copy); !outcome)
            failure = outcome.error().text;
    } else {
        file_explorer::OperationQueue queue;
        file_explorer::PasteReport report;
        auto ticket = queue.submit(
            [&] { report = file_explorer::paste_items({source}, dest, file_explorer::TransferMode::Copy); });
        queue.wait(ticket, std::nullopt);
        if (!report.failures.empty())
            failure = report.failures.front().second;
    }
    if (!failure.empty()) {
        std::cerr << "copy failed: " << failure << '\n';
        return 1;
    }
    int fd = ::open(dest, O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f\n", ms);
    return 0;
}

// Extracts an archive or compresses one item with the explorer's archive code and prints the wall
// time in milliseconds.
//   bench_archive extract ARCHIVE DESTINATION   (DESTINATION must not exist yet; on the operation
//                                                queue with its progress, as the window runs it)
//   bench_archive extract-direct ARCHIVE DESTINATION   (the same on this thread, nobody watching)
//   bench_archive compress ITEM FOLDER          (writes the ZIP into FOLDER)
#include <chrono>
#include <cstdio>
#include <iostream>
#include <cstring>
#include <optional>

#include "fileops/archive.hpp"
#include "fileops/operation_queue.hpp"

int main(int argc, char** argv)
{
    const bool direct = argc == 4 && std::strcmp(argv[1], "extract-direct") == 0;
    if (argc != 4 || (std::strcmp(argv[1], "extract") != 0 && !direct && std::strcmp(argv[1], "compress") != 0)) {
        std::fprintf(stderr, "usage: bench_archive extract|extract-direct ARCHIVE DESTINATION | compress ITEM FOLDER\n");
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    if (direct) {
        auto extracted = file_explorer::extract_archive(argv[2], argv[3]);
        if (!extracted) {
            std::cerr << "extract failed: " << extracted.error() << '\n';
            return 1;
        }
    } else if (std::strcmp(argv[1], "extract") == 0) {
        file_explorer::OperationQueue queue;
        std::optional<vask_base::Result<std::vector<std::filesystem::path>>> result;
        auto ticket = queue.submit([&] { result.emplace(file_explorer::extract_archive(argv[2], argv[3])); });
        queue.wait(ticket, std::nullopt);
        auto& extracted = *result;
        if (!extracted) {
            std::cerr << "extract failed: " << extracted.error() << '\n';
            return 1;
        }
    } else {
        auto created = file_explorer::compress_to_zip({argv[2]}, argv[3]);
        if (!created) {
            std::cerr << "compress failed: " << created.error() << '\n';
            return 1;
        }
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.1f\n", ms);
    return 0;
}

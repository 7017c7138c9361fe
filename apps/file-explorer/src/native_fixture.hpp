#pragma once

#include <filesystem>

namespace file_explorer {

// "vask-files-archive-demo.zip" in the temporary folder: a small trip archive.
std::filesystem::path build_archive_demo();

// "vask-files-sync-demo" in the temporary folder: files whose synchronisation states are local,
// projected and downloading, and a shared folder.
std::filesystem::path build_sync_demo();

class FileExplorerWidget;

// Two fixed remote accounts ("Personal cloud" with the id "shot-remote-account", and one that
// needs signing in again) and a listing of the first one applied, so its sheet is open.
void show_remote_account_demo(FileExplorerWidget& explorer);

} // namespace file_explorer

#pragma once

#include <filesystem>

namespace file_explorer {

// "vask-files-archive-demo.zip" in the temporary folder: a small trip archive.
std::filesystem::path build_archive_demo();

// "vask-files-sync-demo" in the temporary folder: files whose synchronisation states are local,
// projected and downloading, and a shared folder.
std::filesystem::path build_sync_demo();

// "vask-files-history-demo" in the temporary folder: "Launch brief.md" with two versions, whose
// history reads are answered by the attributes the service would serve.
std::filesystem::path build_history_demo();

// The drag scenarios' folder: four folders ("Design", "Development", "Music", "Photos"), each with
// a file, and three files. Built fresh, so that a drag moves only what it made.
std::filesystem::path build_drag_demo();
// A fresh, empty configuration folder for the drag scenarios, so that the favourites they add or
// reorder never touch the user's.
std::filesystem::path build_drag_demo_config();

class FileExplorerWidget;

// Two fixed remote accounts ("Personal cloud" with the id "shot-remote-account", and one that
// needs signing in again) and a listing of the first one applied, so its sheet is open.
void show_remote_account_demo(FileExplorerWidget& explorer);

} // namespace file_explorer

namespace file_explorer {

// "vask-files-thumbnails-demo" in the temporary folder: generated photos, a PDF, an EPUB with a
// cover, a folder and files of many kinds without previews.
std::filesystem::path build_thumbnails_demo();

// "vask-files-thumbnails-fs-demo" in the temporary folder: pictures and a PDF whose previews the
// synchronisation service stored in their "user.vask.thumb" attribute.
std::filesystem::path build_thumbnails_fs_demo();

} // namespace file_explorer

// Demonstration folders for the screenshot scenarios, built in the temporary folder. These are
// developer facilities: a folder that cannot be written stops the process with the step named.
#include "native_fixture.hpp"

#include <chrono>
#include <fstream>
#include <sys/xattr.h>

#include "files_app/file_explorer_widget.hpp"
#include "fileops/archive.hpp"
#include "platform/base/uuid.hpp"
#include "platform/ui/diag.hpp"

#include <fmt/format.h>

namespace file_explorer {

namespace {

// Writes `content` to `path`, creating its folders; stops the process when it cannot.
void write_demo_file(const std::filesystem::path& path, std::string_view content, std::string_view step)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path);
    out << content;
    if (!out)
        vask_ui::diag::fatal(std::string(step) + ": cannot write " + path.string());
}

// A fresh, empty folder `name` in the temporary folder.
std::filesystem::path fresh_demo_folder(std::string_view name)
{
    const auto folder = std::filesystem::temp_directory_path() / name;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    if (ec)
        vask_ui::diag::fatal(std::string(name) + ": " + ec.message());
    return folder;
}

} // namespace

std::filesystem::path build_archive_demo()
{
    const auto tmp = std::filesystem::temp_directory_path();
    const auto source = fresh_demo_folder("vask-files-archive-demo");
    const auto archive = tmp / "vask-files-archive-demo.zip";
    std::error_code ec;
    std::filesystem::remove(archive, ec);
    const std::pair<const char*, const char*> files[] = {
        {"Photos/Coast/IMG_2048.jpg", "jpeg"}, {"Photos/Coast/IMG_2051.jpg", "jpeg"},
        {"Documents/Itinerary.pdf", "%PDF-1.4"}, {"Documents/Packing list.txt", "passport, charger"},
        {"Read me.txt", "A trip archive"},
    };
    for (const auto& [name, content] : files)
        write_demo_file(source / name, content, "archive demo");
    auto created = compress_to_zip({source / "Photos", source / "Documents", source / "Read me.txt"}, tmp);
    if (!created)
        vask_ui::diag::fatal("archive demo: " + created.error().text);
    std::filesystem::rename(*created, archive, ec);
    if (ec)
        vask_ui::diag::fatal("archive demo: " + ec.message());
    std::filesystem::remove_all(source, ec);
    return archive;
}


std::filesystem::path build_drag_demo()
{
    const auto folder = fresh_demo_folder("vask-files-drag-demo");
    const std::pair<const char*, const char*> files[] = {
        {"Design/logo.svg", "<svg/>"},        {"Development/main.cpp", "int main() {}"},
        {"Music/playlist.m3u", "#EXTM3U"},    {"Photos/beach.jpg", "jpeg"},
        {"notes.txt", "Remember the milk"},   {"roadmap.md", "# Roadmap"},
        {"budget.csv", "month,amount"},
    };
    for (const auto& [name, content] : files)
        write_demo_file(folder / name, content, "drag demo");
    return folder;
}

std::filesystem::path build_drag_demo_config() { return fresh_demo_folder("vask-files-drag-demo-config"); }

std::filesystem::path build_history_demo()
{
    const auto folder = fresh_demo_folder("vask-files-history-demo");
    const auto file = folder / "Launch brief.md";
    write_demo_file(file, "# Launch brief\n\nCurrent plan\n", "history demo");
    constexpr const char* kRecord = "5f0c7a1e-3b2d-4c8e-9a6f-1d2e3f4a5b6c";
    constexpr const char* kCreated = "7a8b9c0d-1e2f-4a3b-8c4d-5e6f7a8b9c0d";
    constexpr const char* kEdited = "8b9c0d1e-2f3a-4b4c-9d5e-6f7a8b9c0d1e";
    constexpr const char* kWorkspace = "9c0d1e2f-3a4b-4c5d-8e6f-7a8b9c0d1e2f";
    auto key = [](int seed) {
        std::string out = "[";
        for (int i = 0; i < 32; ++i)
            out += (i ? "," : "") + std::to_string((seed * 31 + i * 7) % 10);
        return out + "]";
    };
    const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    auto version = [&](const char* id, const char* parents, std::int64_t age_ms, const char* provenance, int hash) {
        return fmt::format(R"({{"id":"{}","record_id":"{}","parents":{},"actor":{{"person":{},"device":{}}},)"
                           R"("timestamp_ms":{},"content_hash":{},"metadata_hash":{},"provenance":"{}"}})",
                           id, kRecord, parents, key(1), key(2), now_ms - age_ms, key(hash), key(5), provenance);
    };
    // The projection lists versions oldest first, the history page newest first.
    const auto created = version(kCreated, "[]", 86'400'000, "Create", 4);
    const auto edited = version(kEdited, fmt::format(R"(["{}"])", kCreated).c_str(), 3'600'000, "Edit", 3);
    const auto versions = fmt::format("[{},{}]", created, edited);
    const auto newest_first = fmt::format("[{},{}]", edited, created);
    const std::string projection = fmt::format(
        R"({{"schema_version":1,"record_id":"{}","total_versions":2,"versions_truncated":false,"heads":["{}"],)"
        R"("versions":{},"conflicts_truncated":false,"conflicts":[]}})",
        kRecord, kEdited, versions);
    // What the service would answer for the history view: the page of both versions and their
    // recorded contents.
    const std::string page = fmt::format(
        R"({{"schema_version":1,"result":{{"Ok":{{"kind":"Page","scope":{{"workspace_id":"{}","mount_lifetime":{},)"
        R"("record_id":"{}","frontier":"{}"}},"versions":{},"total_versions":2,"heads":["{}"],)"
        R"("current_revision":"{}","next_after":null}}}}}})",
        kWorkspace, key(6), kRecord, kEdited, newest_first, kEdited, kEdited);
    const auto record = *vask_base::Uuid::parse(kRecord);
    const std::pair<std::string, std::string> attributes[] = {
        {"user.vask.record-id", std::string(record.bytes.begin(), record.bytes.end())},
        {"user.vask.history", projection},
        {"user.vask.history-read.page.32", page},
        {std::string("user.vask.history-content.") + kEdited, "# Launch brief\n\nCurrent plan\n"},
        {std::string("user.vask.history-content.") + kCreated, "# Launch brief\n\nFirst outline\n"},
    };
    for (const auto& [name, value] : attributes)
        if (::lsetxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0) != 0)
            vask_ui::diag::fatal("history demo: cannot set " + name + " on " + file.string());
    return folder;
}

std::filesystem::path build_sync_demo()
{
    const auto folder = fresh_demo_folder("vask-files-sync-demo");
    const std::pair<const char*, const char*> files[] = {
        {"Design brief.md", "local"},      {"meeting-notes.txt", "local"},      {"Q3 budget.ods", "projected"},
        {"architecture.pdf", "projected"}, {"launch-video.mp4", "downloading"}, {"dataset.parquet", "downloading"},
    };
    for (const auto& [name, state] : files) {
        const auto path = folder / name;
        write_demo_file(path, "", "sync demo");
        if (::lsetxattr(path.c_str(), "user.vask.sync", state, std::char_traits<char>::length(state), 0) != 0)
            vask_ui::diag::fatal("sync demo: cannot write the sync state of " + path.string());
    }
    std::error_code ec;
    std::filesystem::create_directory(folder / "shared-assets", ec);
    if (ec)
        vask_ui::diag::fatal("sync demo: " + ec.message());
    return folder;
}

void show_remote_account_demo(FileExplorerWidget& explorer)
{
    using remote::RemoteKind;
    using remote::RemoteStatus;
    explorer.feature<remote::Feature>().use_fixed_accounts({
        {"shot-remote-account", "Personal cloud", "cloud.example.org", RemoteKind::Nextcloud, RemoteStatus::Ready},
        {"shot-team-archive", "Team archive", "dav.example.net", RemoteKind::WebDav, RemoteStatus::SignInRequired},
    });
    const std::string base = "https://cloud.example.org/remote.php/dav/files/ada/";
    auto entry = [&](std::string name, bool folder, std::optional<std::uint64_t> size) {
        return RemoteEntry{name, size, std::nullopt, std::nullopt, base + name + (folder ? "/" : ""), folder};
    };
    RemoteListing listing{{entry("Photos", true, std::nullopt), entry("Invoices", true, std::nullopt),
                           entry("Holiday plan.odt", false, 48213), entry("Reading list.md", false, 1204),
                           entry("Tax return 2025.pdf", false, 391022)}};
    explorer.apply(action::ApplyRemoteResult{"shot-remote-account", std::move(listing), {}});
}

} // namespace file_explorer

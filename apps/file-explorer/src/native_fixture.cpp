// Demonstration folders for the screenshot scenarios, built in the temporary folder. These are
// developer facilities: a folder that cannot be written stops the process with the step named.
#include "native_fixture.hpp"

#include <fstream>
#include <sys/xattr.h>

#include "files_app/file_explorer_widget.hpp"
#include "fileops/archive.hpp"
#include "platform/ui/diag.hpp"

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

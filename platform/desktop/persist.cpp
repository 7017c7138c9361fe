/*
 * Keeps a string-to-string map in a JSON file under the user's state folder or a given folder.
 * open loads the "values" object and draws a fresh 16-byte actor, and each set or set_actor
 * rewrites the whole file through save. When no folder can be found, m_file stays empty and the
 * document lives only in memory, because save then returns at once.
 */
#include "platform/desktop/persist.hpp"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/random.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "platform/base/hex.hpp"
#include "platform/desktop/xdg_paths.hpp"

namespace vask_desktop::persist {

namespace {
std::vector<std::uint8_t> random_actor()
{
    std::vector<std::uint8_t> bytes(16);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // A short read leaves the remaining bytes to the next call, so the loop ends only when all
        // 16 are filled.
        ssize_t n = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (n > 0)
            filled += std::size_t(n);
    }
    return bytes;
}
} // namespace

std::unique_ptr<StateDocument> open(const OpenOptions& options)
{
    auto doc = std::unique_ptr<StateDocument>(new StateDocument());
    std::filesystem::path folder = options.folder;
    if (folder.empty()) {
        if (auto state = xdg::state_dir())
            folder = *state / options.app_id;
    }
    if (!folder.empty())
        doc->m_file = folder / "state.json";

    if (!doc->m_file.empty()) {
        std::ifstream in(doc->m_file);
        std::stringstream text;
        text << in.rdbuf();
        // Parsing without exceptions turns a missing, empty or malformed file into a non-object
        // value, so the document starts empty; non-string entries are dropped one by one.
        auto json = nlohmann::json::parse(text.str(), nullptr, false);
        if (json.is_object()) {
            if (auto it = json.find("values"); it != json.end() && it->is_object())
                for (auto& [key, value] : it->items())
                    if (value.is_string())
                        doc->m_values[key] = value.get<std::string>();
        }
    }
    // Every opening is a new writer session with its own actor, as in a CRDT document; the
    // file records the last writer's actor only for reference.
    doc->m_actor = random_actor();
    return doc;
}

void StateDocument::set_actor(std::vector<std::uint8_t> actor)
{
    m_actor = std::move(actor);
    save();
}

std::optional<std::string> StateDocument::get(const std::string& key) const
{
    auto it = m_values.find(key);
    return it == m_values.end() ? std::nullopt : std::optional(it->second);
}

void StateDocument::set(const std::string& key, std::string value)
{
    m_values[key] = std::move(value);
    save();
}

void StateDocument::save() const
{
    if (m_file.empty())
        return;
    nlohmann::ordered_json json;
    json["actor"] = vask_base::to_hex(m_actor);
    json["values"] = m_values;
    std::error_code ec;
    // Errors stay in ec; if the folder cannot be made, the write below fails and is logged.
    std::filesystem::create_directories(m_file.parent_path(), ec);
    auto partial = m_file;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << json.dump(2) << '\n';
        if (!out) {
            spdlog::warn("could not write state document {}", partial.string());
            return;
        }
    }
    // Flushing the .partial file to disk before the rename means the renamed file already has its
    // contents on disk.
    int fd = ::open(partial.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    // rename replaces state.json in one step, so a reader sees either the old or the new document,
    // never a half-written one.
    std::filesystem::rename(partial, m_file, ec);
    if (ec)
        spdlog::warn("could not replace state document {}: {}", m_file.string(), ec.message());
}

} // namespace vask_desktop::persist

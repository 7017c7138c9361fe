/*
 * Stores one secret per account as a private file under the secrets folder of the configuration
 * root, named from the hex of the account id. set creates the folder with mode 0700 and replaces
 * the file atomically with mode 0600. get opens without following links, then checks the opened
 * file's type, owner, permission bits and size before reading. A missing file reads as no secret
 * and removes as success.
 */
#include "platform/accounts/secret_vault.hpp"

#include <cerrno>
#include <fcntl.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/accounts/private_files.hpp"
#include "platform/base/fd.hpp"
#include "platform/base/hex.hpp"
#include "platform/base/os_error.hpp"

namespace accounts::vault {

namespace fs = std::filesystem;
using vask_base::ErrorKind;

namespace {
// Upper bound on a secret, enforced by both set and get.
constexpr std::size_t kMaxSecretSize = 64 * 1024;
}

vask_base::Result<SecretVault> SecretVault::open()
{
    auto root = config_root();
    if (!root)
        return std::unexpected(root.error());
    return open(*root);
}

vask_base::Result<SecretVault> SecretVault::open(const ConfigRoot& root)
{
    // Only computes the folder; nothing is created until the first set.
    return SecretVault(root.config / "secrets");
}

fs::path SecretVault::secret_file(std::string_view account_id) const
{
    // Hex keeps any id a plain file name.
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(account_id.data()), account_id.size());
    // Example: "acc" is the bytes 61 63 63, so its file is 616363.secret. A slash or .. in an id
    // never reaches the path.
    return m_folder / (vask_base::to_hex(bytes) + ".secret");
}

vask_base::Result<std::optional<std::string>> SecretVault::get(std::string_view account_id) const
{
    if (account_id.empty())
        return vask_base::failure("no account id", ErrorKind::InvalidInput);
    fs::path file = secret_file(account_id);
    // O_NOFOLLOW makes a symbolic link at the secret's name fail to open instead of being read.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::optional<std::string>{};
        return vask_base::last_os_failure();
    }
    vask_base::UniqueFd in(fd);
    struct stat st {};
    // All checks below use the opened descriptor's metadata, so the file that is checked is the
    // one that is read.
    if (::fstat(in.get(), &st) != 0)
        return vask_base::last_os_failure();
    if (!S_ISREG(st.st_mode))
        return vask_base::failure(fmt::format("secret file {} is not a regular file", file.native()),
                                  ErrorKind::PermissionDenied);
    if (st.st_uid != ::geteuid())
        return vask_base::failure(fmt::format("secret file {} belongs to another user", file.native()),
                                  ErrorKind::PermissionDenied);
    // Any group or other bit refuses the file: 0640 fails, while 0600 and 0400 pass.
    if ((st.st_mode & 077) != 0)
        return vask_base::failure(
            fmt::format(
                "permissions {:04o} for secret file {} are too open; it must be readable by its owner alone",
                st.st_mode & 07777, file.native()),
            ErrorKind::PermissionDenied);
    if (st.st_size > off_t(kMaxSecretSize))
        return vask_base::failure(fmt::format("secret file {} is too large", file.native()),
                                  ErrorKind::InvalidData);
    // The size from fstat may be stale if the file grows, so the read is bounded again and its
    // length rechecked.
    auto secret = detail::read_up_to(in.get(), kMaxSecretSize);
    if (!secret)
        return std::unexpected(std::move(secret.error()));
    if (secret->size() > kMaxSecretSize)
        return vask_base::failure(fmt::format("secret file {} is too large", file.native()),
                                  ErrorKind::InvalidData);
    return std::optional<std::string>(std::move(*secret));
}

vask_base::Status SecretVault::set(std::string_view account_id, std::string_view secret) const
{
    if (account_id.empty())
        return vask_base::failure("no account id", ErrorKind::InvalidInput);
    if (secret.size() > kMaxSecretSize)
        return vask_base::failure("the secret is too large", ErrorKind::InvalidInput);
    if (auto folders = detail::create_folders(m_folder, 0700); !folders)
        return folders;
    return detail::write_atomically(secret_file(account_id), secret, 0600);
}

vask_base::Status SecretVault::remove(std::string_view account_id) const
{
    // ENOENT counts as success, so removing twice is harmless.
    if (::unlink(secret_file(account_id).c_str()) != 0 && errno != ENOENT)
        return vask_base::last_os_failure();
    return {};
}

} // namespace accounts::vault

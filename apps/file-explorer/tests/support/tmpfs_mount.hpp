#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test_support {

// A tmpfs of `size` (mount option text, e.g. "4m") mounted on a fresh folder, unmounted when
// dropped. is_mounted() is false when mounting is not allowed here.
class TmpfsMount {
  public:
    explicit TmpfsMount(std::string_view size);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool is_mounted() const { return m_mounted; }
    const std::filesystem::path& path() const { return m_path; }
    const std::string& error() const { return m_error; }

  private:
    std::filesystem::path m_path;
    bool m_mounted = false;
    std::string m_error;
};

} // namespace test_support

// A fresh folder under the temporary folder for one test, deleted with all it holds afterwards.
#pragma once

#include <windows.h>

#include <string>

// Owns one folder for the life of the object: the constructor builds a path from the name and the
// process id, clears leftovers there and creates the folder, and the destructor deletes the tree
// again. The static helpers go straight to Win32 and take full paths, inside the folder or
// elsewhere. A failed creation or deletion is not reported, so a test notices it only through its
// own checks.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name) {
    char temp[MAX_PATH + 1] = {};
    ::GetTempPathA(sizeof temp, temp);
    // The process id keeps test programs running side by side apart; within one process two
    // objects of the same name would share the folder, and the second would clear it.
    FPath = std::string(temp) + "quivo-" + name + "-" + std::to_string(::GetCurrentProcessId());
    Remove(FPath);
    ::CreateDirectoryA(FPath.c_str(), nullptr);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder() { Remove(FPath); }

  const std::string& Path() const { return FPath; }
  std::string operator/(const std::string& name) const { return FPath + "\\" + name; }

  static void WriteFile(const std::string& path, const std::string& bytes) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    ::CloseHandle(file);
  }

  static std::string ReadFile(const std::string& path) {
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes;
    char buffer[4096];
    DWORD n = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
    ::CloseHandle(file);
    return bytes;
  }

  // Deletes a tree whatever its attributes, without the code under test.
  static void Remove(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    ::SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // A link is removed itself and not entered, so what it points to stays; DeleteFileA refuses a
    // folder link, which RemoveDirectoryA then takes.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      if (!::DeleteFileA(path.c_str())) ::RemoveDirectoryA(path.c_str());
      return;
    }
    WIN32_FIND_DATAA data;
    HANDLE find = ::FindFirstFileA((path + "\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = data.cFileName;
        // Following ".." would climb out and delete the parent folder.
        if (name != "." && name != "..") Remove(path + "\\" + name);
      } while (::FindNextFileA(find, &data));
      ::FindClose(find);
    }
    ::RemoveDirectoryA(path.c_str());
  }

 private:
  std::string FPath;
};

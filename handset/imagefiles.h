// The files of a device image and of its provisioning folder.
#pragma once

#include <string>
#include <vector>

namespace handset {

// The .reg files of a folder, in name order (byte order of the names).
std::vector<std::string> RegFilesIn(const std::string &dir);
// The files of a folder with an extension (".vcf"), in name order.
std::vector<std::string> FilesIn(const std::string &dir, const std::string &extension);

// Copies the files below `from` into `to`, folder by folder. A folder or
// file that already exists under another spelling is reused, as the device's
// file names compare without regard to case. Names starting with '.' are
// skipped (they keep empty folders in the repository). Returns the number of
// files copied, or -1 with *why.
int CopyTreeFolded(const std::string &from, const std::string &to, std::string *why);

// Removes what makes a folder a device image: the store's files and root/.
// Other files in the folder are left alone.
bool RemoveImage(const std::string &dir, std::string *why);

// The number of files below a folder (0 when it does not exist).
int CountFiles(const std::string &dir);

}  // namespace handset

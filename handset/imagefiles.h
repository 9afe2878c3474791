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

// Puts the image built in the folder `built` (beside dir, on its file
// system) in the place of dir in one rename, so dir is at every moment the
// old image or the new one. Files in the old folder that are no part of an
// image (the store's files, root/) stay in dir; the rest of the old image is
// removed, and `built` with it. False with the cause, dir as it was.
bool SwapInImage(const std::string &built, const std::string &dir, std::string *why);

// The number of files below a folder (0 when it does not exist).
int CountFiles(const std::string &dir);

}  // namespace handset

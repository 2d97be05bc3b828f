// The cache of cut pictures on Windows: one folder per picture, named after the hash of the
// picture file's bytes (pictureHash), under %LOCALAPPDATA%\Pilework\pictures, with the same rules
// as on POSIX (cache.h): a set is written into a new folder of a temporary name and renamed to
// its hash's name when all four files are written and flushed, so a folder with a hash's name
// always holds a whole set; playing a picture sets its folder's time, and the KeptPictures
// folders played most recently stay. Paths are UTF-16 throughout; no link of any kind is made,
// and none is followed: a folder or file that is a reparse point (a link or a junction) is
// neither used as a set nor removed.
#pragma once

#include <cstdint>
#include <string>

#include "picture/cache.h"

namespace pilework {

// What tells one file from another and an unchanged file from a changed one: the volume's serial
// number and the file's index on it, its size, and its last write and change times (in 100 ns).
// A write changes the change time, and so does setting the write time back.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::uint64_t written = 0;
  std::uint64_t changed = 0;
};

// The pictures' folder, %LOCALAPPDATA%\Pilework\pictures; empty, with `reason` set, when the
// system names no local application data folder.
std::wstring localPicturesFolder(std::string& reason);

// Makes Pilework\ and Pilework\pictures\ in the local application data folder; false, with
// `reason` set, when it cannot.
bool makePicturesFolder(const std::wstring& pictures, std::string& reason);

// The hash remembered for the file `file`, or empty.
std::string rememberedHash(const std::wstring& pictures, const FileIdentity& file);

// Remembers `hash` for `file` in a small file of the pictures' folder's files\, named after the
// identity's hash and holding the picture's hash, unless the file was changed less than
// 2 seconds ago (`now` is the system's time in 100 ns).
void rememberHash(const std::wstring& pictures, const FileIdentity& file, const std::string& hash,
                  std::uint64_t now);

// Whether `folder` is a folder, not a reparse point, holding the four pieces, each a plain file
// of its BMP size.
bool holdsWholeSet(const std::wstring& folder);

// Stores `files` as the set `name` in `pictures`. False, with `reason` set, when they cannot be
// written. A set that another run stored meanwhile is kept.
bool storeSet(const std::wstring& pictures, const std::string& name, const PieceFiles& files,
              std::string& reason);

// Marks the set in `folder` as played now.
void markPlayed(const std::wstring& folder);

// Removes the sets beyond the KeptPictures most recently played, the remembered hashes of sets
// that are gone, and temporary folders that interrupted runs left more than an hour ago.
void pruneCache(const std::wstring& pictures);

}  // namespace pilework

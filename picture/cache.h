// The cache of cut pictures: one folder per picture, named after a hash of the picture file's
// bytes, under $XDG_CACHE_HOME/pilework/pictures (~/.cache/pilework/pictures when XDG_CACHE_HOME
// is unset or not an absolute path), every folder made with mode 0700.
//
// A set is written into a new folder of a temporary name and renamed to its hash's name when all
// four files are written and flushed, so a folder with a hash's name always holds a whole set;
// an interrupted run leaves at most a temporary folder, which a later run removes. Playing a
// picture sets its folder's time; the 32 folders played most recently stay, older ones go.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "game/piece_kinds.h"

namespace pilework {

inline constexpr std::size_t KeptPictures = 32;

// The four BMP files of a set, in PieceKind order.
using PieceFiles = std::array<std::vector<std::uint8_t>, KindCount>;

// The hash that names a picture's folder: 32 hexadecimal digits of the 128-bit XXH3 of `bytes`.
std::string pictureHash(std::span<const std::uint8_t> bytes);

// The same hash of what is left to read of the open file `descriptor`, read in pieces, so that
// no copy of a large file is made. False, with errno set, when a read fails.
bool pictureHashOfFile(int descriptor, std::string& hash);

// The hash remembered for the player's file whose status is `info`, or empty. A file is known by
// its device, inode, size, modification time and change time: a write changes the change time,
// and so does setting the other times back, so a file with all five unchanged has not been
// written since.
std::string rememberedHash(const std::string& pictures, const struct stat& info);

// Remembers `hash` for the file whose status is `info`, as a link in the pictures' folder's
// files/, unless the file was changed less than 2 seconds ago: on a file system with a coarse
// clock, a second change within the same tick would leave the times as they are.
void rememberHash(const std::string& pictures, const struct stat& info, const std::string& hash);

// The pictures' folder's path; empty, with `reason` set, when neither variable gives one.
std::string picturesFolder(std::string& reason);

// Makes the pictures' folder `pictures` and its missing parents; false, with `reason` set, when
// it cannot.
bool makePicturesFolder(const std::string& pictures, std::string& reason);

// Whether `folder` holds the four pieces, each a regular file of its BMP size.
bool holdsWholeSet(const std::string& folder);

// Stores `files` as the set `name` in `pictures` (made by makePicturesFolder). False, with
// `reason` set, when they cannot be written. A set that another run stored meanwhile is kept.
bool storeSet(const std::string& pictures, const std::string& name, const PieceFiles& files,
              std::string& reason);

// Marks the set in `folder` as played now.
void markPlayed(const std::string& folder);

// Removes the sets beyond the KeptPictures most recently played, the remembered hashes of sets
// that are gone, and temporary folders that interrupted runs left more than an hour ago.
void pruneCache(const std::string& pictures);

}  // namespace pilework

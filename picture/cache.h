// The cache of cut pictures: one folder per picture, a set, named after a hash of the picture
// file's bytes, under $XDG_CACHE_HOME/pilework/pictures (~/.cache/pilework/pictures when
// XDG_CACHE_HOME is unset or not an absolute path), every folder made for the user alone; on
// Windows under %LOCALAPPDATA%\Pilework\pictures (cache_system.h, cacheStart).
//
// Trust. Below the start folder ($XDG_CACHE_HOME or ~/.cache, which is the player's to choose and
// may be a link), every folder and file is opened by one name relative to its open parent and
// never through a link: a link in place of pilework/, pictures/ or a set is refused, never
// followed. pilework/ and pictures/ must belong to the user and be writable by no one else, as
// a key file must for a secure shell; otherwise the cache is refused too, so that no other user
// can swap a set. Each set holds the hashes of its four files ("hashes") and is checked against
// them whenever it is used; a set that fails is cut again.
//
// Sharing. Any number of starts may run at once. A set is written into a new folder of a
// temporary name and renamed to its hash's name, so a folder with a hash's name always holds a
// whole set. The cache's lock (pictures/ itself) is shared by starts that take a set and held by
// one alone while it adds a set and prunes, so a prune sees every set that was taken. A start
// holds its set's four files for its game from the moment it checks them until the game has
// read them (cache_system.h, holdForGame), so a set in use is never removed, however slowly the
// game starts and without any clock; once read, the game needs the folder no more. The 32 sets
// played last stay; a prune leaves older sets that are in use and, when there are some, waits
// for them in a process of its own and removes them then, so that 32 stay even after many
// starts at once. Playing a set sets its folder's time. Temporary folders that an interrupted
// run left more than an hour ago go too.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "game/piece_kinds.h"
#include "picture/cache_system.h"

namespace pilework {

inline constexpr std::size_t KeptPictures = 32;

// The four BMP files of a set, in PieceKind order.
using PieceFiles = std::array<std::vector<std::uint8_t>, KindCount>;

// The hash that names a picture's folder: 32 hexadecimal digits of the 128-bit XXH3 of `bytes`.
std::string pictureHash(std::span<const std::uint8_t> bytes);

// The same hash of what is left to read of the open file `file`, read in pieces, so that no
// copy of a large file is made. False, with the system's error left, when a read fails.
bool pictureHashOfFile(std::intptr_t file, std::string& hash);

// The cache's folders, open: pictures/, and files/ within it, where the hashes of the player's
// files are remembered. Either may be not open when it is not made yet.
struct PictureCache {
  OpenFolder pictures;
  OpenFolder files;
};

// Opens the cache, and with `create` makes what is missing of it. False, with `reason` set,
// when a folder of it is a link, another user's or writable by others, or cannot be made (with
// `create`); without `create`, a cache that is not there or cannot be opened is left not open,
// for the store to report.
bool openCache(PictureCache& cache, bool create, std::string& reason);

// A set taken for a game: its folder and its four files open, the files held (holdForGame)
// while they are open.
struct TakenSet {
  OpenFolder folder;
  std::array<SystemHandle, KindCount> pieces;
};

enum class SetFound : std::uint8_t { Taken, Absent, Refused };

// Takes the set `name` when it is whole and matches its hashes: Taken, with the set held and
// marked as played now. Absent when there is no such set or it fails the check (it is to be
// cut again); Refused, with `reason` set, when a link or another file stands in its place.
SetFound takeSet(const PictureCache& cache, const std::string& name, TakenSet& set,
                 std::string& reason);

// Stores `files` as the set `name` in the cache (opened with `create`), or takes the whole set
// that another run stored meanwhile, and takes it; then prunes. False, with `reason` set, when
// the set can be neither stored nor taken.
bool storeSet(const PictureCache& cache, const std::string& name, const PieceFiles& files,
              TakenSet& set, std::string& reason);

// The hash remembered for the player's file `identity`, or empty: a file with its volume,
// number, size and both times unchanged has not been written since it was hashed.
std::string rememberedHash(const PictureCache& cache, const FileIdentity& identity);

// Remembers `hash` for the file `identity` in files/, unless the file was changed less than 2
// seconds ago: on a file system with a coarse clock, a second change within the same tick would
// leave the times as they are.
void rememberHash(PictureCache& cache, const FileIdentity& identity, const std::string& hash);

}  // namespace pilework

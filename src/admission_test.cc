#include "admission.h"

#include <gtest/gtest.h>

namespace {

// An entry of the given kind, identity, owner and links.
disk_entry entry(disk_kind kind, std::uint64_t index, std::uint64_t owner = 1000, std::uint64_t links = 1) {
  disk_entry e;
  e.kind = kind;
  e.volume = 7;
  e.index = index;
  e.owner = owner;
  e.links = links;
  return e;
}

// A link on the way to the game directory is followed only where its owner
// is the user running, root, or the directory's owner; the first other one
// is named.
TEST(Admission, DirectoryLinksByTheirOwners) {
  const struct {
    std::vector<std::uint64_t> link_owners;
    std::uint64_t user, directory_owner;
    refusal want;
    std::size_t culprit;
  } cases[] = {
      {{}, 0, 1000, refusal::none, 0},
      {{1000}, 0, 1000, refusal::none, 0},                  // the player's link to the player's game, as root
      {{0, 0}, 0, 1000, refusal::none, 0},                  // root's links
      {{1000}, 1000, 2000, refusal::none, 0},               // the player's own link, run by the player
      {{1000}, 0, 2000, refusal::link_of_another_user, 0},  // to another owner's game
      {{0, 1000}, 0, 0, refusal::link_of_another_user, 1},  // to root's game, by a parent folder
      {{2000, 1000}, 0, 2000, refusal::link_of_another_user, 1},
  };
  for (const auto& c : cases) {
    std::vector<disk_link> links;
    for (const std::uint64_t owner : c.link_owners) links.push_back({"link", owner});
    std::size_t culprit = 99;
    EXPECT_EQ(directory_refusal(links, c.user, c.directory_owner, culprit), c.want);
    if (c.want != refusal::none) {
      EXPECT_EQ(culprit, c.culprit);
    }
  }
}

// The log: the file opened, a regular file, the one its name holds, with
// that one name.
TEST(Admission, TheLog) {
  const disk_entry log = entry(disk_kind::file, 1);
  const struct {
    const char* what;
    disk_entry opened, by_name;
    refusal want;
  } cases[] = {
      {"a file of its own", log, log, refusal::none},
      {"a second hard link", entry(disk_kind::file, 1, 1000, 2), entry(disk_kind::file, 1, 1000, 2),
       refusal::hard_links},
      {"a hard link made and removed again while it was opened", log, entry(disk_kind::missing, 0),
       refusal::swapped},
      {"another file under its name now", log, entry(disk_kind::file, 2), refusal::swapped},
      {"a link under its name now", log, entry(disk_kind::link, 3), refusal::swapped},
      {"a device", entry(disk_kind::other, 1), entry(disk_kind::other, 1), refusal::not_a_file},
  };
  for (const auto& c : cases) EXPECT_EQ(log_refusal(c.opened, c.by_name), c.want) << c.what;
  disk_entry append_only = log;
  append_only.append_only = true;
  EXPECT_EQ(log_refusal(append_only, append_only), refusal::append_only);
}

// A ship file: by its name first (a link, something else than a file, its
// attributes), then once opened.
TEST(Admission, TheShipFiles) {
  const disk_entry log = entry(disk_kind::file, 1), ship = entry(disk_kind::file, 2);
  const disk_entry xy = entry(disk_kind::file, 3);
  EXPECT_EQ(entry_refusal(entry(disk_kind::link, 4), true), refusal::symbolic_link);
  EXPECT_EQ(entry_refusal(entry(disk_kind::directory, 4), true), refusal::not_a_file);
  EXPECT_EQ(entry_refusal(entry(disk_kind::other, 4), true), refusal::none) << "a device such as /dev/full";
  EXPECT_EQ(entry_refusal(entry(disk_kind::other, 4), false), refusal::not_a_file) << "but never as the log";
  disk_entry immutable = ship;
  immutable.immutable = true;
  EXPECT_EQ(entry_refusal(immutable, true), refusal::immutable);
  const struct {
    const char* what;
    disk_entry opened, by_name;
    const disk_entry* other;
    refusal want;
  } cases[] = {
      {"ship.hst of its own", ship, ship, nullptr, refusal::none},
      {"shipxy.hst of its own", xy, xy, &ship, refusal::none},
      {"ship.hst the log", log, log, nullptr, refusal::same_as_log},
      {"shipxy.hst the ship file", ship, ship, &ship, refusal::same_as_ship},
      {"a backup's hard link", entry(disk_kind::file, 2, 1000, 2), entry(disk_kind::file, 2, 1000, 2),
       nullptr, refusal::hard_links},
      {"swapped once opened", ship, xy, nullptr, refusal::swapped},
      {"a device", entry(disk_kind::other, 9), entry(disk_kind::other, 9), nullptr, refusal::none},
  };
  for (const auto& c : cases) EXPECT_EQ(ship_refusal(c.opened, c.by_name, log, c.other), c.want) << c.what;
}

// Every refusal has its words, and the lock's outcomes map onto two of them.
TEST(Admission, EveryRefusalHasItsCause) {
  for (int r = static_cast<int>(refusal::link_of_another_user); r <= static_cast<int>(refusal::lock_failed);
       ++r)
    EXPECT_STRNE(refusal_cause(static_cast<refusal>(r)), "") << r;
  EXPECT_EQ(lock_refusal(disk_lock_result::locked), refusal::none);
  EXPECT_EQ(lock_refusal(disk_lock_result::timed_out), refusal::lock_timed_out);
  EXPECT_EQ(lock_refusal(disk_lock_result::failed), refusal::lock_failed);
}

}  // namespace

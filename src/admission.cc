/*
 * Turns facts already gathered about links, files and locks into a single reason code, without
 * touching the disk itself. Each function tests its conditions in order and returns at the first
 * that fails, so the order decides which cause is reported when several apply. The log and ship
 * checks for opened files settle identity first and end in the by-name check for attributes;
 * refusal_cause() then gives the words for a code.
 */
#include "admission.h"

// Stops at the first offending link: with user 0, directory owner 2000 and link owners 2000 then
// 1000, index 0 passes and culprit becomes 1. When nothing is refused culprit keeps its old value,
// so read it only after a refusal.
refusal directory_refusal(const std::vector<disk_link>& links, std::uint64_t user,
                          std::uint64_t directory_owner, std::size_t& culprit) {
  for (std::size_t i = 0; i < links.size(); ++i) {
    const std::uint64_t owner = links[i].owner;
    if (owner == user || owner == 0 || owner == directory_owner) continue;
    culprit = i;
    return refusal::link_of_another_user;
  }
  return refusal::none;
}

refusal entry_refusal(const disk_entry& by_name, bool allow_device) {
  switch (by_name.kind) {
    case disk_kind::link:
      return refusal::symbolic_link;
    case disk_kind::directory:
      return refusal::not_a_file;
    case disk_kind::other:
      if (!allow_device) return refusal::not_a_file;
      // An allowed device still goes through the attribute tests below, as do missing and unknown
      // entries.
      break;
    default:
      break;
  }
  if (by_name.immutable) return refusal::immutable;
  if (by_name.append_only) return refusal::append_only;
  return refusal::none;
}

refusal log_refusal(const disk_entry& opened, const disk_entry& by_name) {
  if (opened.kind != disk_kind::file) return refusal::not_a_file;
  if (by_name.kind != disk_kind::file || !same_file(opened, by_name)) return refusal::swapped;
  // Both counts are tested because the two entries may be read at different moments; a count of 0,
  // a file with no name left, is refused too.
  if (opened.links != 1 || by_name.links != 1) return refusal::hard_links;
  return entry_refusal(opened, false);
}

refusal ship_refusal(const disk_entry& opened, const disk_entry& by_name, const disk_entry& log,
                     const disk_entry* ship) {
  if (opened.kind != disk_kind::file && opened.kind != disk_kind::other) return refusal::not_a_file;
  // Identity comes before the link count: a ship file hard-linked to the log has two links, and
  // would otherwise be reported as hard_links.
  if (same_file(opened, log)) return refusal::same_as_log;
  if (ship != nullptr && same_file(opened, *ship)) return refusal::same_as_ship;
  // A device leaves here, so its name, link count and attributes are not tested.
  if (opened.kind == disk_kind::other) return refusal::none;
  if (!same_file(opened, by_name)) return refusal::swapped;
  if (opened.links > 1) return refusal::hard_links;
  return entry_refusal(opened, true);
}

bool log_must_be_made_owners(const disk_entry& opened, std::uint64_t user, std::uint64_t directory_owner) {
  // For user 0 and directory owner 1000, a log owned by 0 gives true and one owned by 1000 gives
  // false.
  return user == 0 && directory_owner != 0 && opened.owner != directory_owner;
}

refusal lock_refusal(disk_lock_result result) {
  switch (result) {
    case disk_lock_result::locked:
      return refusal::none;
    case disk_lock_result::timed_out:
      return refusal::lock_timed_out;
    case disk_lock_result::failed:
      break;
  }
  return refusal::lock_failed;
}

// The phrases start in lower case and have no final period because callers join them into longer
// sentences.
const char* refusal_cause(refusal r) {
  switch (r) {
    case refusal::none:
      return "";
    case refusal::link_of_another_user:
      return "a symbolic link on the way to it belongs to another user than the owner of the game it "
             "leads to, so it is not followed";
    case refusal::symbolic_link:
      return "a symbolic link, which is never followed";
    case refusal::not_a_file:
      return "not a regular file";
    case refusal::swapped:
      return "its name no longer holds the file opened: it was replaced during the run";
    case refusal::hard_links:
      return "a file with more than one hard link: a hard-linked copy, such as a backup made with cp -al, "
             "would change with it";
    case refusal::immutable:
      return "immutable (chattr +i): it cannot be changed";
    case refusal::append_only:
      return "append-only (chattr +a): it cannot be emptied or rewritten in place";
    case refusal::not_owners:
      return "not the game directory owner's, and it could not be made anew as theirs";
    case refusal::same_as_log:
      return "the same file as rimwrap.log";
    case refusal::same_as_ship:
      return "the same file as ship.hst";
    case refusal::lock_timed_out:
      return "cannot be locked: timed out waiting for another run holding a lock on it";
    case refusal::lock_failed:
      return "cannot be locked";
  }
  return "";
}

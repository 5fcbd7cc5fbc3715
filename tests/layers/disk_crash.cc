#include "disk_crash.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "paths.h"

namespace {

crash_recorder& recorder_of(void* context) { return layer_of<crash_recorder>(context); }

void record(void* context, crash_op op) { recorder_of(context).ops.push_back(std::move(op)); }

crash_op op_of(crash_op::kind_t kind, const std::string& path) {
  crash_op op;
  op.kind = kind;
  op.path = path;
  return op;
}

bool crash_open_log(void* context, const disk_file& dir, const std::string& name, disk_file& f,
                    bool& created) {
  const disk_interface& b = *recorder_of(context).below;
  if (!b.open_log(b.context, dir, name, f, created)) return false;
  if (created) record(context, op_of(crash_op::create_op, f.name));
  return true;
}

// The log's message goes to its end, as on the real tables.
bool crash_write_log(void* context, disk_file& f, const char* text) {
  crash_recorder& r = recorder_of(context);
  crash_op op = op_of(crash_op::write_op, f.name);
  op.offset = r.disk->files[f.name].size();
  op.data.assign(text, text + std::strlen(text));
  if (!r.below->write_log(r.below->context, f, text)) return false;
  record(context, std::move(op));
  return true;
}

bool crash_truncate(void* context, disk_file& f, std::uint64_t size) {
  const disk_interface& b = *recorder_of(context).below;
  if (!b.truncate(b.context, f, size)) return false;
  crash_op op = op_of(crash_op::truncate_op, f.name);
  op.offset = size;
  record(context, std::move(op));
  return true;
}

std::size_t crash_write_at(void* context, disk_file& f, std::uint64_t offset, const std::uint8_t* bytes,
                           std::size_t n) {
  const disk_interface& b = *recorder_of(context).below;
  const std::size_t put = b.write_at(b.context, f, offset, bytes, n);
  crash_op op = op_of(crash_op::write_op, f.name);
  op.offset = offset;
  op.data.assign(bytes, bytes + put);
  record(context, std::move(op));
  return put;
}

// The sync the recorder is to refuse fails as a device's refusal would:
// an I/O error, the writes since the last sync lost.
bool crash_sync(void* context, disk_file& f) {
  crash_recorder& r = recorder_of(context);
  const disk_interface& b = *r.below;
  if (++r.syncs == r.refuse_sync) {
    record(context, op_of(crash_op::lost_op, f.name));
    r.disk->last_error = "Input/output error";
    return false;
  }
  record(context, op_of(crash_op::sync_op, f.name));
  return b.sync(b.context, f);
}

bool crash_sync_directory(void* context, const std::string& dir) {
  const disk_interface& b = *recorder_of(context).below;
  record(context, op_of(crash_op::sync_directory_op, dir));
  return b.sync_directory(b.context, dir);
}

bool crash_sync_directory_in(void* context, const disk_file& dir) {
  const disk_interface& b = *recorder_of(context).below;
  record(context, op_of(crash_op::sync_directory_op, dir.name));
  return b.sync_directory_in(b.context, dir);
}

std::vector<std::uint8_t> durable_content(const crash_recorder& r, const std::string& path);

// Its sync is a sync like any other; then the cache of the file is what
// the disk holds, lost writes gone from it.
bool crash_forget_cache(void* context, disk_file& f) {
  crash_recorder& r = recorder_of(context);
  const disk_interface& b = *r.below;
  record(context, op_of(crash_op::sync_op, f.name));
  if (!b.forget_cache(b.context, f)) return false;
  r.disk->files[f.name] = durable_content(r, f.name);
  return true;
}

bool crash_create_new(void* context, const std::string& path, disk_file& f) {
  const disk_interface& b = *recorder_of(context).below;
  if (!b.create_new(b.context, path, f)) return false;
  record(context, op_of(crash_op::create_op, path));
  return true;
}

bool crash_rename(void* context, const std::string& from, const std::string& to, bool replace) {
  const disk_interface& b = *recorder_of(context).below;
  if (!b.rename(b.context, from, to, replace)) return false;
  crash_op op = op_of(crash_op::rename_op, from);
  op.to = to;
  record(context, std::move(op));
  return true;
}

bool crash_remove_in(void* context, const disk_file& dir, const std::string& name) {
  const disk_interface& b = *recorder_of(context).below;
  if (!b.remove_in(b.context, dir, name)) return false;
  record(context, op_of(crash_op::remove_op, compose_path(dir.name, name.c_str())));
  return true;
}

bool crash_remove(void* context, const std::string& path) {
  const disk_interface& b = *recorder_of(context).below;
  if (!b.remove(b.context, path)) return false;
  record(context, op_of(crash_op::remove_op, path));
  return true;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.find_last_of(path_separator);
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// What a cut leaves open, worked out from the operations before it: every
// file (an inode: a content that names come and go on) with its durable
// content and the data operations since its last sync, and for every
// directory the names that are durable and the name operations since its
// last sync.
struct cut_view {
  std::vector<std::vector<std::uint8_t>> durable;                 // by inode
  std::vector<std::vector<std::size_t>> pending;                  // by inode: indices into the ops
  std::map<std::string, std::size_t> names;                       // durable path -> inode
  std::map<std::string, std::vector<std::size_t>> pending_names;  // directory -> ops
  std::map<std::string, std::size_t> current;                     // the run's own view, path -> inode
};

std::size_t sectors_of(const crash_op& op, std::size_t sector) {
  if (op.data.empty()) return 0;
  return static_cast<std::size_t>((op.offset + op.data.size() - 1) / sector - op.offset / sector + 1);
}

// The options of a pending data operation: a truncation is kept or not; a
// write keeps any subset of its sectors (up to 16 sectors; a longer write
// is kept whole or dropped).
std::uint64_t options_of(const crash_op& op, std::size_t sector) {
  if (op.kind != crash_op::write_op) return 2;
  const std::size_t n = sectors_of(op, sector);
  return n <= 16 ? std::uint64_t{1} << n : 2;
}

// Applies a data operation to a content, with `mask` saying which of a
// write's sectors are kept (all ones: the whole write).
void apply(std::vector<std::uint8_t>& content, const crash_op& op, std::uint64_t mask, std::size_t sector) {
  if (op.kind == crash_op::truncate_op) {
    if (mask != 0) content.resize(static_cast<std::size_t>(op.offset));
    return;
  }
  const bool by_sector = sectors_of(op, sector) <= 16;
  const std::uint64_t first = op.offset / sector;
  for (std::size_t i = 0; i < op.data.size(); ++i) {
    const std::uint64_t at = op.offset + i;
    const bool kept = by_sector ? ((mask >> (at / sector - first)) & 1) != 0 : mask != 0;
    if (!kept) continue;
    if (content.size() <= at) content.resize(static_cast<std::size_t>(at + 1));
    content[static_cast<std::size_t>(at)] = op.data[i];
  }
}

constexpr std::uint64_t all_sectors = ~std::uint64_t{0};

// Applies a name operation to a name map.
void apply_name(std::map<std::string, std::size_t>& names, const crash_op& op, std::size_t inode) {
  if (op.kind == crash_op::create_op) names[op.path] = inode;
  if (op.kind == crash_op::remove_op) names.erase(op.path);
  if (op.kind == crash_op::rename_op) {
    const auto it = names.find(op.path);
    if (it == names.end()) return;
    const std::size_t moved = it->second;
    names.erase(it);
    names[op.to] = moved;
  }
}

// The inode a name operation concerns, as the run saw it then; for a
// creation, the inode it made. `inode_of_op` holds those, by op index.
cut_view view_at(const crash_recorder& r, std::size_t done, std::vector<std::size_t>& inode_of_op,
                 std::size_t sector) {
  cut_view v;
  for (const auto& [path, content] : r.start.files) {
    v.names[path] = v.current[path] = v.durable.size();
    v.durable.push_back(content);
    v.pending.emplace_back();
  }
  inode_of_op.assign(done, 0);
  for (std::size_t i = 0; i < done && i < r.ops.size(); ++i) {
    const crash_op& op = r.ops[i];
    switch (op.kind) {
      case crash_op::create_op:
        inode_of_op[i] = v.current[op.path] = v.durable.size();
        v.durable.emplace_back();
        v.pending.emplace_back();
        v.pending_names[directory_of(op.path)].push_back(i);
        break;
      case crash_op::rename_op:
      case crash_op::remove_op: {
        const auto it = v.current.find(op.path);
        inode_of_op[i] = it == v.current.end() ? 0 : it->second;
        apply_name(v.current, op, inode_of_op[i]);
        v.pending_names[directory_of(op.path)].push_back(i);
        break;
      }
      case crash_op::sync_directory_op: {
        for (const std::size_t n : v.pending_names[op.path]) apply_name(v.names, r.ops[n], inode_of_op[n]);
        v.pending_names.erase(op.path);
        break;
      }
      case crash_op::write_op:
      case crash_op::truncate_op:
      case crash_op::sync_op:
      case crash_op::lost_op: {
        const auto it = v.current.find(op.path);
        if (it == v.current.end()) break;
        const std::size_t inode = it->second;
        inode_of_op[i] = inode;
        if (op.kind == crash_op::write_op || op.kind == crash_op::truncate_op) {
          v.pending[inode].push_back(i);
          break;
        }
        if (op.kind == crash_op::lost_op) {
          v.pending[inode].clear();
          break;
        }
        for (const std::size_t w : v.pending[inode]) apply(v.durable[inode], r.ops[w], all_sectors, sector);
        v.pending[inode].clear();
        break;
      }
    }
  }
  return v;
}

// The durable content of a file after every operation recorded so far.
std::vector<std::uint8_t> durable_content(const crash_recorder& r, const std::string& path) {
  std::vector<std::size_t> inode_of_op;
  const cut_view v = view_at(r, r.ops.size(), inode_of_op, 512);
  const auto it = v.current.find(path);
  return it == v.current.end() ? std::vector<std::uint8_t>{} : v.durable[it->second];
}

}  // namespace

memory_disk crash_cache_after(const crash_recorder& r, std::size_t done) {
  memory_disk m = r.start;
  for (std::size_t i = 0; i < done && i < r.ops.size(); ++i) {
    const crash_op& op = r.ops[i];
    switch (op.kind) {
      case crash_op::create_op:
        m.files[op.path];
        break;
      case crash_op::write_op: {
        std::vector<std::uint8_t>& file = m.files[op.path];
        const std::size_t end = static_cast<std::size_t>(op.offset) + op.data.size();
        if (file.size() < end) file.resize(end);
        std::copy(op.data.begin(), op.data.end(), file.begin() + static_cast<std::ptrdiff_t>(op.offset));
        break;
      }
      case crash_op::truncate_op:
        m.files[op.path].resize(static_cast<std::size_t>(op.offset));
        break;
      case crash_op::rename_op: {
        std::vector<std::uint8_t> moved = std::move(m.files[op.path]);
        m.files.erase(op.path);
        m.files[op.to] = std::move(moved);
        break;
      }
      case crash_op::remove_op:
        m.files.erase(op.path);
        break;
      default:  // syncs change no content
        break;
    }
  }
  return m;
}

disk_interface crash_disk_interface(crash_recorder& r, memory_disk& m) {
  r.start = m;
  r.ops.clear();
  return crash_disk_interface_after(r, m);
}

disk_interface crash_disk_interface_after(crash_recorder& r, memory_disk& m) {
  r.disk = &m;
  r.syncs = 0;
  r.memory = memory_disk_interface(m);
  r.below = &r.memory;
  disk_interface d = disk_forwarding(r);
  d.open_log = crash_open_log;
  d.write_log = crash_write_log;
  d.write_at = crash_write_at;
  d.truncate = crash_truncate;
  d.sync = crash_sync;
  d.sync_directory = crash_sync_directory;
  d.sync_directory_in = crash_sync_directory_in;
  d.forget_cache = crash_forget_cache;
  d.create_new = crash_create_new;
  d.rename = crash_rename;
  d.remove = crash_remove;
  d.remove_in = crash_remove_in;
  return d;
}

std::uint64_t crash_point::count() const {
  std::uint64_t n = 1;
  for (const std::uint64_t o : options) {
    if (n > (std::uint64_t{1} << 62) / o) return std::uint64_t{1} << 62;
    n *= o;
  }
  return n;
}

// The dimensions, in a fixed order: each inode's pending data operations in
// their order, then each directory's count of name operations kept.
crash_point crash_point_after(const crash_recorder& r, std::size_t done, std::size_t sector) {
  std::vector<std::size_t> inode_of_op;
  const cut_view v = view_at(r, done, inode_of_op, sector);
  crash_point p;
  p.done = done;
  for (const std::vector<std::size_t>& ops : v.pending)
    for (const std::size_t w : ops) p.options.push_back(options_of(r.ops[w], sector));
  for (const auto& [dir, ops] : v.pending_names) p.options.push_back(ops.size() + 1);
  return p;
}

memory_disk crash_state(const crash_recorder& r, const crash_point& p,
                        const std::vector<std::uint64_t>& choice, std::size_t sector) {
  std::vector<std::size_t> inode_of_op;
  cut_view v = view_at(r, p.done, inode_of_op, sector);
  std::size_t c = 0;
  for (std::size_t inode = 0; inode < v.pending.size(); ++inode)
    for (const std::size_t w : v.pending[inode]) apply(v.durable[inode], r.ops[w], choice[c++], sector);
  for (const auto& [dir, ops] : v.pending_names) {
    const std::uint64_t kept = choice[c++];
    for (std::size_t n = 0; n < kept; ++n) apply_name(v.names, r.ops[ops[n]], inode_of_op[ops[n]]);
  }
  memory_disk m;
  for (const auto& [path, inode] : v.names) m.files[path] = v.durable[inode];
  return m;
}

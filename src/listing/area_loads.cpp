// The areas read ahead. With workers, the files of the areas after the
// one the run is reading are looked up and read by them, a batch of areas
// at a time, each batch in lookups of its own: a small area's files are
// then in memory when the run comes to it. The run takes the loads in the
// order of their area records; what a load did not read (a .FB, or a .FBE
// that it could not open or hold) the run opens itself, as it would
// without the loads, so that the listing, the console and the status are
// the same either way.
#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "dospath/dospath.h"
#include "hostdata/records.h"
#include "listing/listing.h"
#include "platform/platform.h"
#include "work/work.h"

namespace listing {

namespace {

// The descriptors the run keeps for itself at most (the standard streams,
// its lock, FAREAS.DAT, the listing or a site's page, two areas' files),
// and a few to spare. A worker reading ahead holds one more at a time.
constexpr size_t kRunDescriptors = 16;

void DropLoad(AreaLoad& load) {
  load.loaded = false;
  load.ext_held = false;
  load.ext_missing = false;
  platform::CloseRead(load.fb);
  platform::CloseRead(load.ext);
}

// Reads a small file whole and lets go of its descriptor; false with the
// file closed otherwise.
bool HoldSmallFile(platform::InputFile& file, int64_t most) {
  const unsigned char* first = nullptr;
  if (file.size > most || platform::PeekBytes(file, 0, first) < 0) {
    platform::CloseRead(file);
    return false;
  }
  return platform::HoldWhole(file);
}

// True when a record of the .FB held whole leads into the .FBE.
bool LeadsIntoExt(const platform::InputFile& fb) {
  const unsigned char* bytes = platform::BufferedAt(fb, 0, static_cast<size_t>(fb.size));
  for (int64_t at = 0; at + hostdata::kFileRecordSize <= fb.size; at += hostdata::kFileRecordSize) {
    if (hostdata::detail::Int32At(bytes + at, hostdata::offsets::kFileExtIndex) != hostdata::kNoRecord) return true;
  }
  return false;
}

void LoadArea(dospath::Lookups& lookups, bool extended, AreaLoad& load) {
  DropLoad(load);
  dospath::StartLookupTurn(lookups);
  if (dospath::OpenRead(lookups, load.fb, hostdata::AreaFilePath(load.area, ".FB")) != 0 ||
      !HoldSmallFile(load.fb, AreaLoad::kMostBytes)) {
    return;
  }
  if (extended && LeadsIntoExt(load.fb)) {
    const std::string ext_path = hostdata::AreaFilePath(load.area, ".FBE");
    const int error = dospath::OpenRead(lookups, load.ext, ext_path, platform::ReadPattern::kJumps);
    if (error == dos::kFileNotFound && dospath::KnownMissing(lookups, ext_path)) {
      load.ext_missing = true;
    } else if (error != 0) {
      DropLoad(load);  // a failure the run meets itself
      return;
    } else {
      // A larger one (or one that cannot be read) the run opens at the
      // area's first chain.
      load.ext_held = HoldSmallFile(load.ext, AreaLoad::kMostExtBytes);
    }
  }
  load.loaded = true;
}

// The task of a batch of loads.
void LoadAreas(void* context) {
  AreaLoads& batch = *static_cast<AreaLoads*>(context);
  for (int32_t i = 0; i < batch.count; ++i) {
    try {
      LoadArea(*batch.lookups, batch.extended, batch.loads[i]);
    } catch (const std::bad_alloc&) {
      DropLoad(batch.loads[i]);  // the run meets the area itself
    }
  }
}

// The areas of the batches handed out after `batch`, just taken: as many as
// hold about kBatchBytes of files, were they as large as its own (a .FB it
// did not read counted as large as a load holds).
int32_t NextBatchAreas(const AreaLoads& batch) {
  int64_t bytes = 0;
  for (int32_t i = 0; i < batch.count; ++i) {
    const AreaLoad& load = batch.loads[i];
    bytes += load.loaded ? load.fb.size + (load.ext_held ? load.ext.size : 0) : AreaLoad::kMostBytes;
  }
  const int64_t areas = AreaLoads::kBatchBytes * batch.count / std::max<int64_t>(bytes, 1);
  return static_cast<int32_t>(std::clamp<int64_t>(areas, AreaLoads::kFewestAreas, AreaLoads::kAreas));
}

// The oldest load not yet taken, when it is of area record `area_index`
// or one before, its batch taken first (waited for, or run now when no
// worker has begun it); nullptr otherwise.
AreaLoad* NextLoad(const Pass& pass, int32_t area_index) {
  PassState& s = pass.state;
  if (s.batches_out == 0) return nullptr;
  AreaLoads& batch = s.load_batches[s.oldest_batch];
  AreaLoad& load = batch.loads[batch.next];
  if (load.area_index > area_index) return nullptr;
  if (!batch.taken) {
    work::Take(pass.pool, batch.task);
    batch.taken = true;
    s.loads_begun = true;
    s.batch_areas = NextBatchAreas(batch);
  }
  if (++batch.next == batch.count) {
    s.oldest_batch = (s.oldest_batch + 1) % PassState::kLoadBatches;
    --s.batches_out;
  }
  return &load;
}

}  // namespace

void StartLoads(const Pass& pass) {
  PassState& s = pass.state;
  s.oldest_batch = 0;
  s.batches_out = 0;
  s.next_load = 0;
  s.loads_begun = false;
  s.batch_areas = AreaLoads::kFewestAreas;
  s.loads_ahead = s.workers > 1 && platform::OpenFilesAllowed() >= kRunDescriptors + static_cast<size_t>(s.workers);
}

// Hands out the reading ahead of the areas from area record `from` on that
// the pass lists, a batch at a time while batches are free, as far as
// FAREAS.DAT's read buffer holds their records: the records after it are
// read ahead once the run has read them.
void LoadAhead(const Pass& pass, int32_t from) {
  PassState& s = pass.state;
  if (!s.loads_ahead) return;
  s.next_load = std::max(s.next_load, from);
  while (s.batches_out < (s.loads_begun ? PassState::kLoadBatches : 1)) {
    AreaLoads& batch = s.load_batches[(s.oldest_batch + s.batches_out) % PassState::kLoadBatches];
    batch.count = 0;
    const int32_t areas = s.batch_areas;
    while (batch.count < areas) {
      const int64_t offset = int64_t{s.next_load} * hostdata::kAreaRecordSize;
      const unsigned char* bytes = offset + hostdata::kAreaRecordSize <= s.area_file.file.size
                                       ? platform::BufferedAt(s.area_file.file, offset, hostdata::kAreaRecordSize)
                                       : nullptr;
      if (bytes == nullptr) break;
      AreaLoad& load = batch.loads[batch.count];
      std::copy(bytes, bytes + hostdata::kAreaRecordSize, std::begin(load.area.bytes));
      if (SelectArea(pass, load.area) == Selection::kProcess) {
        load.area_index = s.next_load;
        ++batch.count;
      }
      ++s.next_load;
    }
    if (batch.count == 0) return;
    if (!StartWorkers(pass)) return;
    if (!batch.lookups) batch.lookups = dospath::NewLookups(s.load_batches[0].lookups.get());
    batch.extended = pass.options.ExtendedDescs;
    batch.next = 0;
    batch.taken = false;
    batch.task.run = LoadAreas;
    batch.task.context = &batch;
    batch.task.weight = pass.pool.weight_per_wake;  // wanted soon: a worker is woken for it
    work::HandOut(pass.pool, batch.task);
    ++s.batches_out;
    if (batch.count < areas) return;
  }
}

// Opens the area's .FB from its load, when one read it: true then, the
// .FBE read with it kept for the area's first chain. Loads of the area
// records before it, which the run came to otherwise, are dropped.
bool TakeLoad(const Pass& pass, const hostdata::AreaRecord& area, int32_t area_index, AreaFiles& files,
              const std::string& fb_path) {
  platform::CloseRead(files.ext_ahead);
  files.ext_ahead_missing = false;
  while (AreaLoad* load = NextLoad(pass, area_index)) {
    const bool usable = load->area_index == area_index && load->loaded &&
                        std::equal(std::begin(area.bytes), std::end(area.bytes), std::begin(load->area.bytes));
    if (usable) {
      files.fb.OpenHeld(load->fb, fb_path, hostdata::kFileRecordSize);
      // The .FBE stays in a buffer of the loads' until its first chain.
      if (load->ext_held) std::swap(files.ext_ahead, load->ext);
      files.ext_ahead_missing = load->ext_missing;
      if (load->ext_missing) files.ext_ahead_failure = load->ext.failure;
      return true;
    }
    DropLoad(*load);
    if (load->area_index == area_index) return false;
  }
  return false;
}

// Drops the loads not taken, at the end of the pass.
void DropLoads(const Pass& pass) {
  while (AreaLoad* load = NextLoad(pass, INT32_MAX)) DropLoad(*load);
}

}  // namespace listing

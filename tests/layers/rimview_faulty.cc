// rimview_faulty: rimview as it ships (src/rimview.cc), over the fault
// table of disk_fault.h above the platform's, following RIMWRAP_FAULT and
// writing the calls it made to RIMWRAP_FAULT_TRACE (faulty_platform). This
// file gives rimview its disk_platform(); the platform's own table is built
// for it under the name disk_platform_below. For the tests only; never
// installed. Its allocations are those of failing_new.h, armed by
// RIMWRAP_ALLOC_FAULT.
#include "disk.h"
#include "disk_fault.h"

const disk_interface& disk_platform_below();

const disk_interface& disk_platform() { return faulty_platform(disk_platform_below(), "rimview_faulty"); }

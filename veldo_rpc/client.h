#pragma once

// The robot catalogue client zel::veldo::rpc::Client. Its declaration is generated at build
// time from veldo_rpc/clientclass.h.in and the catalogue table; this header is the one to
// include.

#include "veldo_rpc/clientclass.h"

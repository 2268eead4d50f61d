#pragma once

// The robot catalogue server zel::veldo::rpc::Server. Its declaration is generated at build
// time from veldo_rpc/serverclass.h.in and the catalogue table; this header is the one to
// include.

#include "veldo_rpc/serverclass.h"

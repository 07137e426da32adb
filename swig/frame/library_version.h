#pragma once
// Version of the interface library the module binds.
#define VANTREL_VERSION "9.10.0"
#define VANTREL_VERSION_MAJOR 9
#define VANTREL_VERSION_MINOR 10
#define VANTREL_VERSION_PATCH 0

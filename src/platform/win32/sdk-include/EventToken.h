// The web view's SDK includes <EventToken.h>; mingw-w64 ships it as
// <eventtoken.h>, and the build machine's file system tells the two apart.
#pragma once
#include <eventtoken.h>

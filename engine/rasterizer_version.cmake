# Writes OUT, a header naming the rasterizer's version: a hash of its sources (SOURCES, separated
# by "|"), so that a picture baked by one rasterizer is never taken for another's.
string(REPLACE "|" ";" files "${SOURCES}")
set(hashes "")
foreach(file IN LISTS files)
  file(SHA256 "${file}" hash)
  string(APPEND hashes "${hash}")
endforeach()
string(SHA256 version "${hashes}")
string(SUBSTRING "${version}" 0 16 version)
file(WRITE "${OUT}" "#pragma once\n#define NOLVEX_RASTERIZER_VERSION 0x${version}ull\n")

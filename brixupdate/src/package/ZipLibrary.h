// The zip library's calls the package reader makes, as one table: the main
// program opens the library with the first package it reads (a module beside
// it), while the installer, which runs as a lone copy, links it.
#pragma once

#include <zip.h>

#include <string>

namespace brixupdate {

struct ZipLibrary {
  decltype(&::zip_discard) zip_discard;
  decltype(&::zip_error_fini) zip_error_fini;
  decltype(&::zip_error_init) zip_error_init;
  decltype(&::zip_error_init_with_code) zip_error_init_with_code;
  decltype(&::zip_error_strerror) zip_error_strerror;
  decltype(&::zip_error_to_data) zip_error_to_data;
  decltype(&::zip_fclose) zip_fclose;
  decltype(&::zip_file_get_external_attributes) zip_file_get_external_attributes;
  decltype(&::zip_file_strerror) zip_file_strerror;
  decltype(&::zip_fopen_index) zip_fopen_index;
  decltype(&::zip_fread) zip_fread;
  decltype(&::zip_get_num_entries) zip_get_num_entries;
  decltype(&::zip_open_from_source) zip_open_from_source;
  decltype(&::zip_source_free) zip_source_free;
  decltype(&::zip_source_function_create) zip_source_function_create;
  decltype(&::zip_source_seek_compute_offset) zip_source_seek_compute_offset;
  decltype(&::zip_stat_index) zip_stat_index;
  decltype(&::zip_stat_init) zip_stat_init;
  decltype(&::zip_strerror) zip_strerror;
};

inline constexpr char kZipModuleFile[] = "libbrixupdate_package_zip.so";
inline constexpr char kZipModuleEntry[] = "talvoro_brixupdate_zip_module";

// The table the reader uses: the one given to useZipLibrary, otherwise the
// module's, opened now if it is not open yet; null when the module is
// missing (the log says why). Any thread.
ZipLibrary const* zipLibrary();
// Why zipLibrary() is null (the module's path or entry); empty otherwise.
std::string zipLibraryFailure();

// Makes the reader use `library` (the linked one) instead of the module.
// Called once, before the first package is read.
void useZipLibrary(ZipLibrary const& library);

// The table over the library linked into this program (ZipTable.cpp, built
// into the module and into the installer).
ZipLibrary const& linkedZipLibrary();

}  // namespace brixupdate

extern "C" brixupdate::ZipLibrary const* talvoro_brixupdate_zip_module();

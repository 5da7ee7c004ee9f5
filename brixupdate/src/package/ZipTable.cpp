// The zip library's calls as a table: the package reader's module, and the
// same table linked into the installer.
#include <zip.h>

#include "brixupdate/src/package/ZipLibrary.h"

namespace brixupdate {

ZipLibrary const& linkedZipLibrary() {
  static ZipLibrary const table{
      &::zip_discard,
      &::zip_error_fini,
      &::zip_error_init,
      &::zip_error_init_with_code,
      &::zip_error_strerror,
      &::zip_error_to_data,
      &::zip_fclose,
      &::zip_file_get_external_attributes,
      &::zip_file_strerror,
      &::zip_fopen_index,
      &::zip_fread,
      &::zip_get_num_entries,
      &::zip_open_from_source,
      &::zip_source_free,
      &::zip_source_function_create,
      &::zip_source_seek_compute_offset,
      &::zip_stat_index,
      &::zip_stat_init,
      &::zip_strerror,
  };
  return table;
}

}  // namespace brixupdate

extern "C" __attribute__((visibility("default"))) brixupdate::ZipLibrary const* talvoro_brixupdate_zip_module() { return &brixupdate::linkedZipLibrary(); }

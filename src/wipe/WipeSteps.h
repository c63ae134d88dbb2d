#pragma once

#include <cstdint>
#include <string>

namespace quenzel::wipe {

// How many passes the file at path gets: "file-wipe-steps" of section "wiper"
// in options.ini (default 3, at least 1), written back there in decimal when it
// does not already read so. Called before the first overwrite, so that a
// settings failure leaves the file as it was; it throws core::EFileError
// naming path and the settings' reason. Workers of a folder wipe take turns.
int64_t WipeStepsFor(const std::string& path);

}  // namespace quenzel::wipe

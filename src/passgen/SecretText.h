#pragma once

#include "core/SecretText.h"

namespace quenzel::passgen {

// The name the safe's command-line commands still use.
using SecretText = core::SecretText;

}  // namespace quenzel::passgen

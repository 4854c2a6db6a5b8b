// Error classes of the platform services that the program's own code raises
// (number conversion, file creation). Their texts are the platform's German ones.
#pragma once

#include <string>

#include "Parser10Errors.h"

// A text that is no number in the expected format.
class EConvertError : public Exception {
  using Exception::Exception;
};

// Stream errors.
class EStreamError : public Exception {
  using Exception::Exception;
};
class EFCreateError : public EStreamError {
 public:
  // The name as the caller gave it.
  explicit EFCreateError(const std::string& fileName)
      : EStreamError("Datei " + fileName + " kann nicht erstellt werden") {}
};

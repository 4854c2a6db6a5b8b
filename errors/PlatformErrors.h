// Error classes of the platform services that the program's own code raises
// (number conversion, files, a declined operation). Their texts are the platform's German ones.
#pragma once

#include <string>

#include "Exceptions.h"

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

// A file that cannot be opened for reading.
class EFOpenError : public EStreamError {
 public:
  explicit EFOpenError(const std::string& fileName)
      : EStreamError("Datei " + fileName + " kann nicht geöffnet werden") {}
};

// A profile file that could not be written; the file is left as it was.
class EIniFileException : public Exception {
 public:
  explicit EIniFileException(const std::string& fullPath)
      : Exception("In " + fullPath + " kann nicht geschrieben werden") {}
};

// The silent error: ends a handler without a message (a declined exit).
class EAbort : public Exception {
 public:
  EAbort() : Exception("Operation abgebrochen") {}
};

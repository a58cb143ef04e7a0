/*
 * Each sentinel error is built once, on first use, in a function-local static and returned by
 * reference, so every call yields the same object.
 */
#include "lib/sys/path_error.h"

namespace quelmo::lib::sys {

const Error& ErrNotExist() {
  static const Error e = Error::New("file does not exist");
  return e;
}

const Error& ErrExist() {
  static const Error e = Error::New("file already exists");
  return e;
}

const Error& ErrNotRegular() {
  static const Error e = Error::New("not a regular file");
  return e;
}

const Error& ErrTooLarge() {
  static const Error e = Error::New("file too large");
  return e;
}

}  // namespace quelmo::lib::sys

#pragma once

#include <functional>
#include <memory>
#include <string>

namespace oblanto {

// Tells when the sound server's default output changes, by the name of the new default sink. It
// listens on its own connection and thread, so the callback runs on that thread. A server that
// goes away (or is not there yet) is connected to again every few seconds, and a default output
// that differs after it is back is told too. The watch ends with the object.
class DefaultOutputWatch {
 public:
  using Callback = std::function<void(const std::string& sinkName)>;

  explicit DefaultOutputWatch(Callback onChange);
  ~DefaultOutputWatch();
  DefaultOutputWatch(const DefaultOutputWatch&) = delete;
  DefaultOutputWatch& operator=(const DefaultOutputWatch&) = delete;

  // The default sink's name as last heard; empty until the server has answered.
  std::string current() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace oblanto

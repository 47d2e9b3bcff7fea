#pragma once

#include "tasks/model/task_visitor.h"

namespace oblanto {

class HBTaskHandler;

// The operations every handler has: the two fallback records report their failure, content
// downloads go to the downloader hand-off, and a task whose operation this player does not
// have reports that it failed, saying why.
class DefaultTaskOperations : public TaskVisitor {
 public:
  explicit DefaultTaskOperations(HBTaskHandler& handler) : handler_(handler) {}

  void visitTask(const Task& task) override;
  void visit(const UnknownTask& task) override;
  void visit(const ErrorTask& task) override;
  void visit(const ContentDownloadTask& task) override;

 protected:
  HBTaskHandler& handler() { return handler_; }

 private:
  HBTaskHandler& handler_;
};

}  // namespace oblanto

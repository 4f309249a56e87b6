// An operator for the benchmarks: answers Yes to every question (so a run rewrites its file)
// and stays silent, except that an error box is printed, since it means the run failed.
#pragma once

#include <cstdio>
#include <string>

#include "station/dialogs.h"

namespace varsel {

class YesDialogs : public OperatorDialogs {
 public:
  void Message(const std::string&) override {}
  void MessageWithCaption(const std::string&, const std::string&) override {}
  Answer Question(QuestionId, const std::string&, const std::string&, Buttons, Icon) override {
    return Answer::Yes;
  }
  Answer Confirm(const std::string&) override { return Answer::Ok; }
  void ErrorBox(const std::exception& e) override {
    std::fprintf(stderr, "benchmark run failed: %s\n", e.what());
  }
};

}  // namespace varsel

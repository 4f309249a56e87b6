// The scripted compose window, the SMTP server process and the mail-reader check.
#include "mail_test_support.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/test_support.h"

// Drives the mail code from a scripted list of steps, with a Python SMTP server and a Python
// reader at the far end. The server is a child process tied to its owner by two pipes: its first
// output line gives the port, and closing its input is the only stop signal it gets.
extern char** environ;

namespace varsel::test {

int FakeComposeUi::Compose(OutgoingMail& mail, const SubmitJob& submit) {
  shown.push_back(mail);
  // A failed attempt replaces this code and leaves the window open, so failing with 2 and then
  // cancelling returns 2, not the abort code.
  int closedWith = MAPI_USER_ABORT;
  while (!steps.empty()) {
    Step step = steps.front();
    steps.pop_front();
    if (!step.send) return closedWith;
    if (step.edit) step.edit(mail);
    // The flag is already set before the job starts, so the outcome does not depend on thread
    // timing.
    std::atomic<bool> cancelled{step.cancelWhileSending};
    SubmitResult result;
    std::thread worker([&] { result = submit(mail, cancelled); });
    worker.join();
    attempts.push_back(result);
    if (result.code() == 0) return 0;
    closedWith = result.code();
  }
  return closedWith;
}

SmtpSink::SmtpSink(const std::string& outdir, const std::vector<std::string>& refuse, const std::string& auth,
                   const std::vector<std::string>& faults) {
  std::vector<std::string> args = {"/usr/bin/python3", Fixture("mail/smtp_sink.py"), outdir};
  for (const std::string& r : refuse) args.insert(args.end(), {"--refuse", r});
  if (!auth.empty()) args.insert(args.end(), {"--auth", auth});
  args.insert(args.end(), faults.begin(), faults.end());
  // These pointers lead into the strings of args, so args must be complete by now and outlive the
  // spawn.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  // If the child kept this write end, its own input would never reach end of file.
  posix_spawn_file_actions_addclose(&fa, in[1]);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  pid_t pid;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  // With this copy open, the read below would hang if the child died before printing its port.
  close(out[1]);
  if (rc != 0) throw std::runtime_error("cannot start /usr/bin/python3");
  pid_ = pid;
  stdinFd_ = in[1];

  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  // "PORT 2525" gives 2525; an empty line, from a child that ended early, throws here.
  if (line.rfind("PORT ", 0) != 0) throw std::runtime_error("SMTP test server did not start: " + line);
  port_ = std::stoi(line.substr(5));
}

SmtpSink::~SmtpSink() {
  // Must come before waitpid, which otherwise waits for a child that was never told to stop.
  if (stdinFd_ >= 0) close(stdinFd_);
  if (pid_ > 0) {
    int status;
    waitpid(pid_, &status, 0);
  }
}

std::string MailSummary(const std::string& messageFile, const std::string& outdir) {
  int status = 0;
  std::string out = RunCommand("/usr/bin/python3 '" + Fixture("mail/mail_summary.py") + "' '" + messageFile +
                                   "' '" + outdir + "'",
                               &status);
  if (status != 0) throw std::runtime_error("mail_summary.py failed on " + messageFile);
  return out;
}

}  // namespace varsel::test

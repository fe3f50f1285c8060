/*
 * Gives tests the key pair, helper and system apps directory whose paths the build passes in as
 * macros, and runs code or that helper as root in private namespaces. run_testkey_helper builds
 * argv and a PATH-only environment in the parent. Inside the child of run_with_system_apps it runs
 * the optional hook and then execve's the helper in place of the child.
 */
#include "test_key.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "temp_dir.h"

namespace murravine::test {

KeyPair build_test_key() {
  const std::filesystem::path dir = MURRAVINE_TESTKEY_DIR;
  KeyPair key{dir / "update.pub", dir / "update.key", {}};
  key.public_key_text = read_file(key.public_key_file);
  return key;
}

std::filesystem::path testkey_helper() { return MURRAVINE_TESTKEY_HELPER; }

std::filesystem::path testkey_system_apps() { return MURRAVINE_TESTKEY_SYSTEM_APPS; }

std::string info_plist(const std::string& version) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
         "  <key>CFBundleExecutable</key>\n  <string>murravine</string>\n"
         "  <key>CFBundleShortVersionString</key>\n  <string>" + version + "</string>\n"
         "</dict>\n</plist>\n";
}

std::expected<NamespaceRun, std::string> run_with_system_apps(const std::filesystem::path& apps,
                                                              const std::function<int()>& body) {
  return run_as_namespace_root([&] {
    // The mounts are made private before the bind, so the bind cannot spread to the parent's
    // namespace. If either mount fails, the child exits with 125 and the reason on standard error.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(apps.c_str(), testkey_system_apps().c_str(), nullptr, MS_BIND, nullptr) != 0) {
      std::fprintf(stderr, "cannot mount %s on %s: %s\n", apps.c_str(),
                   testkey_system_apps().c_str(), std::strerror(errno));
      return 125;
    }
    return body();
  });
}

std::expected<NamespaceRun, std::string> run_testkey_helper(
    const std::vector<std::string>& args, const std::filesystem::path& apps,
    const std::function<void()>& before_exec) {
  const std::string program = testkey_helper().string();
  std::vector<char*> argv = {const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  char* env[] = {path, nullptr};
  return run_with_system_apps(apps, [&] {
    if (before_exec) before_exec();
    execve(argv[0], argv.data(), env);
    // Reached only when execve fails; 127 is the status shells use for a program that could not
    // run.
    return 127;
  });
}

}  // namespace murravine::test

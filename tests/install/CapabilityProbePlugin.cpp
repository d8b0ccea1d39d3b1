// A Qt generic plugin that does nothing but write down, the moment it is
// loaded, the capabilities of the process that loaded it: what a user's own
// library put on QT_PLUGIN_PATH would be able to use. The file it appends to
// is named by VELMORA_CAPABILITY_PROBE_OUT.
#include <QGenericPlugin>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void recordCapabilities(const char* when) {
  const char* out = std::getenv("VELMORA_CAPABILITY_PROBE_OUT");
  if (!out) return;
  std::FILE* status = std::fopen("/proc/self/status", "re");
  std::FILE* to = std::fopen(out, "ae");
  if (status && to) {
    std::fprintf(to, "%s\n", when);
    char line[256];
    while (std::fgets(line, sizeof line, status))
      if (std::strncmp(line, "CapEff:", 7) == 0 || std::strncmp(line, "CapPrm:", 7) == 0) std::fputs(line, to);
  }
  if (status) std::fclose(status);
  if (to) std::fclose(to);
}

__attribute__((constructor)) void onLoad() { recordCapabilities("loaded"); }

}  // namespace

class CapabilityProbePlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "capprobe.json")
 public:
  QObject* create(const QString&, const QString&) override {
    recordCapabilities("created");
    return nullptr;
  }
};

#include "CapabilityProbePlugin.moc"

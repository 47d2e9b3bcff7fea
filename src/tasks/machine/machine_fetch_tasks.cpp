// The machine tasks that apply a configuration fetched with the signed request: the proxy (of the
// player's own requests and of the machine's software) and the RFID reader's settings, the
// displays' modes and rotations.
#include <nlohmann/json.hpp>

#include <array>
#include <exception>

#include "base/logging/log.h"
#include "base/settings/settings.h"
#include "core/files/hb_file_management_helper.h"
#include "platform/network/application_proxy.h"
#include "platform/network/interface_addresses.h"
#include "playlist/model/proxy_configuration.h"
#include "tasks/hb_task_handler.h"
#include "tasks/machine/hb_display_helper.h"
#include "tasks/machine/linux_machine_control.h"
#include "tasks/machine/machine_proxy.h"
#include "tasks/machine/machine_value_checks.h"
#include "tasks/management_requester.h"
#include "tasks/model/settings_answer_records.h"
#include "tasks/model/task_json_reader.h"

namespace oblanto {

void LinuxMachineControl::updateProxy(const Task& task, const RequestOutcome& answer,
                                      HBTaskHandler::StatusReporter& handler) {
  constexpr const char* kFailed = "Failed to update proxy settings";
  std::optional<ProxyConfiguration> config;
  if (!answer.error && answer.status == 200) config = decodeProxyConfiguration(answer.body);
  if (!config) return handler.reportTaskStatus(task, kFailed, kTaskFailed);
  std::string password;
  try {
    password = env_.getPassword(task);
  } catch (const std::exception& error) {
    LOG_ERROR("no password for the proxy task: {}", error.what());
    return handler.reportTaskStatus(task, kFailed, kTaskFailed);
  }
  // Nothing of a configuration that fails the check is applied. The check refuses what the proxy
  // script refuses, so that the player never takes a configuration the machine does not.
  const bool withCredentials = !config->username.empty() && !config->password.empty();
  std::optional<std::string> refused;
  if (!config->host.empty()) refused = refuseProxy(config->host, config->port, config->excluded);
  if (!refused && withCredentials) refused = refuseProxyCredentials(config->host, config->port, config->username);
  if (refused) {
    LOG_ERROR("proxy configuration refused: {}", *refused);
    return handler.reportTaskStatus(task, kFailed, kTaskFailed);
  }
  ProxySettings proxy;
  if (!config->host.empty()) {
    proxy.host = config->host;
    proxy.port = static_cast<int>(config->port);
    proxy.bypass = proxyBypassEntries(config->excluded);
  }
  const MachineProxy machine(env_.proxyScript ? env_.proxyScript : HBFileManagementHelper::scriptPath("updateProxy"),
                             password);
  // The credentials come first, so that they are there when the proxies are.
  if (withCredentials) {
    proxy.username = config->username;
    proxy.password = config->password;
    const auto items = MachineProxy::credentialsOf(config->host, config->port, config->username);
    constexpr std::array<const char*, 4> kItemFailures = {
        "failed to set tarvish_proxy for http", "failed to set tarvish_proxy for htsx",
        "failed to set default proxy for http", "failed to set default proxy for htsx"};
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!machine.addCredential(items[i], config->password)) LOG_ERROR("{}", kItemFailures[i]);
  }
  const auto interfaces = env_.interfaceNames ? env_.interfaceNames() : networkInterfaceDisplayNames();
  if (!interfaces) {
    LOG_ERROR("Error trying to get interface display names");
    return handler.reportTaskStatus(task, "Could not configure proxy: failed to get interface display names",
                                    kTaskFailed);
  }
  if (auto failure = env_.proxy->apply(proxy)) {
    LOG_ERROR("Could not configure proxy: {}", *failure);
    return handler.reportTaskStatus(task, "Could not configure proxy: " + *failure, kTaskFailed);
  }
  // Linux keeps one proxy for all the interfaces: the environment of the machine's software. A
  // change that fails is logged and the next one runs; the task then fails, as the machine's
  // proxy is not what the configuration says.
  bool applied = true;
  if (!proxy.host.empty()) {
    applied &= machine.setWebProxy(proxy.host, proxy.port);
    applied &= machine.setSecureWebProxy(proxy.host, proxy.port);
    if (!proxy.bypass.empty()) applied &= machine.setBypassDomains(proxy.bypass);
  } else {
    applied &= machine.switchOffWebProxy();
    applied &= machine.switchOffSecureWebProxy();
  }
  if (!applied) return handler.reportTaskStatus(task, kFailed, kTaskFailed);
  handler.reportTaskStatus(task, "Updated proxy settings.", kTaskDone);
}

void LinuxMachineControl::updateRfidSettings(const Task& task, const RequestOutcome& answer,
                                             HBTaskHandler::StatusReporter& handler) {
  std::optional<RFIDConfiguration> config;
  if (!answer.error && answer.status == 200) {
    try {
      config = RFIDConfiguration::decode(nlohmann::json::parse(answer.body, nullptr, false));
    } catch (const TaskDecodingError& error) {
      LOG_WARNING("rfid settings not read: {}", error.what());
    }
  }
  if (!config) return handler.reportTaskStatus(task, "Failed to request rfid settings", kTaskFailed);
  if (config->rfidActive) settings::RFIDReaderActive.set(*config->rfidActive);
  if (config->serialPort) settings::RFIDReaderPort.set(*config->serialPort);
  if (config->readerRange) settings::RFIDReaderRange.set(*config->readerRange);
  if (config->tagTimeout) settings::RFIDReaderTimeout.set(*config->tagTimeout);
  if (config->enableBuzzer) settings::RFIDReaderBuzzer.set(*config->enableBuzzer);
  if (config->callURL) settings::RFIDReaderUrl.set(*config->callURL);
  env_.reconfigureRfidReader();
  handler.reportTaskStatus(task, "Reconfigured rfid", kTaskDone);
}

void LinuxMachineControl::updateDisplays(const Task& task, const RequestOutcome& answer,
                                         HBTaskHandler::StatusReporter& handler) {
  nlohmann::json settings;
  if (!answer.error && answer.status == 200) settings = nlohmann::json::parse(answer.body, nullptr, false);
  if (!settings.is_object()) return handler.reportTaskStatus(task, "Failed to request display settings", kTaskFailed);
  // Each display is addressed by the prefix of its "_id" key; only connected displays count.
  std::map<std::string, std::string> displays;
  for (const auto& [key, value] : settings.items()) {
    const auto at = key.find("_id");
    if (at == std::string::npos || !value.is_string()) continue;
    if (!env_.displays->getScreenId(value.get<std::string>())) continue;
    displays[key.substr(0, at)] = value.get<std::string>();
  }
  try {
    env_.displays->changeDisplaySettings(settings, displays);
  } catch (const std::exception&) {
    return handler.reportTaskStatus(task, "Failed to configure one or more displays", kTaskFailed);
  }
  handler.reportTaskStatus(task, "Displays configured", kTaskDone);
}

}  // namespace oblanto

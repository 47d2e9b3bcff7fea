/*
 * Turns the argument list into an action and, for an error, a message. It prints nothing and does
 * not end the process; that is left to the caller.
 */
#include "app/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

namespace oblanto {

CommandLine parseCommandLine(const QStringList& arguments) {
  QCommandLineParser parser;
  // By default Qt reads "-platform" as a cluster of one-letter options. As long options,
  // "-platform" and "-help" work with one dash, but "-hv" is an unknown option.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QString());
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
  parser.addOption(help);
  parser.addOption(version);
  // Declared with a value, so that in "-platform xcb" the second word is not taken for a
  // positional argument.
  for (const char* qtOption : {"platform", "display"}) {
    QCommandLineOption option(QString::fromLatin1(qtOption), QString(), QStringLiteral("value"));
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }

  CommandLine result;
  // The order decides: "--help extra" is an error with exit status 2, and help wins over version.
  if (!parser.parse(arguments)) {
    result.action = CommandLine::Action::error;
    result.message = parser.errorText().toStdString();
  } else if (!parser.positionalArguments().isEmpty()) {
    result.action = CommandLine::Action::error;
    result.message = "Unexpected argument '" + parser.positionalArguments().first().toStdString() + "'.";
  } else if (parser.isSet(help)) {
    result.action = CommandLine::Action::help;
  } else if (parser.isSet(version)) {
    result.action = CommandLine::Action::version;
  }
  return result;
}

std::string usageText() {
  return "Usage: oblanto [--help] [--version]\n"
         "The Oblanto digital-signage player: plays full-screen on the X display of its session.\n"
         "It is started by its systemd user unit: systemctl --user start oblanto\n"
         "\n"
         "  -h, --help     print this text and exit\n"
         "  -v, --version  print the version and exit\n"
         "\n"
         "Escape switches between full-screen and a window; SIGTERM stops the player.\n";
}

}  // namespace oblanto

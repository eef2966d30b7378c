// kobre-mail.so: the SMTP sending behind the mail table.
#include "modules/ModuleTables.h"

namespace {

// Wraps support::sendMail with exactly the signature of MailModule::sendMail, passing all three
// arguments through unchanged.
kobre::support::MailResult send(const kobre::support::MailServer& server,
                                const kobre::support::MailMessage& message,
                                const std::atomic<bool>* cancel) {
  return kobre::support::sendMail(server, message, cancel);
}

}  // namespace

const kobre::modules::MailModule* kobre_mail_module() {
  // Static local, so every call returns this one table's address.
  static const kobre::modules::MailModule table{kobre::modules::kBuild, &send};
  return &table;
}

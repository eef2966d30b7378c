#!/usr/bin/python3
"""A real SMTP server (aiosmtpd) on a free loopback port for the mail tests.

smtp_sink.py serve FOLDER SECONDS
    Listens on 127.0.0.1, prints the port on one line, keeps each mail it
    receives as FOLDER/N.eml (the bytes after DATA) and ends after SECONDS.
smtp_sink.py read MAIL OUTFOLDER
    Reads MAIL with Python's email package and writes what a mail program
    shows, as UTF-8 files in OUTFOLDER: subject, from-name, from-address,
    mailer, charset and body.
"""
import asyncio
import email
import email.policy
import os
import sys


def serve(folder, seconds):
    from aiosmtpd.smtp import SMTP

    class Keeper:
        def __init__(self):
            self.count = 0

        async def handle_DATA(self, server, session, envelope):
            self.count += 1
            path = os.path.join(folder, "%d.eml" % self.count)
            with open(path + ".tmp", "wb") as out:
                out.write(envelope.original_content)
            os.rename(path + ".tmp", path)
            return "250 kept"

    async def main():
        keeper = Keeper()
        loop = asyncio.get_running_loop()
        server = await loop.create_server(
            lambda: SMTP(keeper, hostname="loopback"), host="127.0.0.1", port=0)
        print(server.sockets[0].getsockname()[1], flush=True)
        await asyncio.sleep(seconds)
        server.close()

    asyncio.run(main())


def read(mail, outfolder):
    with open(mail, "rb") as f:
        message = email.message_from_bytes(f.read(), policy=email.policy.default)
    sender = message["From"].addresses[0]
    fields = {
        "subject": str(message["Subject"]),
        "from-name": sender.display_name,
        "from-address": sender.addr_spec,
        "mailer": str(message.get("X-Mailer", "")),
        "charset": message.get_content_charset() or "",
        "body": message.get_content(),
    }
    for name, value in fields.items():
        with open(os.path.join(outfolder, name), "w", encoding="utf-8", newline="") as out:
            out.write(value)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "serve":
        serve(sys.argv[2], float(sys.argv[3]))
    elif len(sys.argv) == 4 and sys.argv[1] == "read":
        read(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)

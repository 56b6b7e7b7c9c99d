"""The desktop services of a session, faked for the notification tests.

Run inside dbus-run-session: starts python-dbusmock's notification_daemon template and a
file manager (org.freedesktop.FileManager1) whose ShowItems records its calls, writes
the session bus's address to ADDRESS_FILE once both are on the bus, and ends them when
its standard input closes (the test ended, or died). Every call they take is logged to
LOG_PREFIX.notifications and LOG_PREFIX.files, in dbusmock's log format.

    dbus-run-session -- python3 desktop_services_mock.py ADDRESS_FILE LOG_PREFIX
"""
import os
import subprocess
import sys
import time

import dbus

address_file, log_prefix = sys.argv[1], sys.argv[2]
mocks = [
    subprocess.Popen([sys.executable, '-m', 'dbusmock', '--session', '-l', log_prefix + '.notifications',
                      '-t', 'notification_daemon']),
    subprocess.Popen([sys.executable, '-m', 'dbusmock', '--session', '-l', log_prefix + '.files',
                      'org.freedesktop.FileManager1', '/org/freedesktop/FileManager1',
                      'org.freedesktop.FileManager1']),
]
try:
    bus = dbus.SessionBus()
    names = ['org.freedesktop.Notifications', 'org.freedesktop.FileManager1']
    # Each mock claims its name once it has started; a test that waits longer than this
    # for it has failed anyway.
    deadline = time.monotonic() + 60
    while not all(bus.name_has_owner(name) for name in names):
        if time.monotonic() > deadline or any(mock.poll() is not None for mock in mocks):
            sys.exit('the mock services did not start')
        time.sleep(0.05)
    files = bus.get_object('org.freedesktop.FileManager1', '/org/freedesktop/FileManager1')
    files.AddMethod('org.freedesktop.FileManager1', 'ShowItems', 'ass', '', '',
                    dbus_interface='org.freedesktop.DBus.Mock')
    with open(address_file + '.part', 'w') as out:
        out.write(os.environ['DBUS_SESSION_BUS_ADDRESS'])
    os.rename(address_file + '.part', address_file)
    sys.stdin.read()
finally:
    for mock in mocks:
        mock.terminate()
    for mock in mocks:
        mock.wait()

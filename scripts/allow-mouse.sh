#!/usr/bin/env bash
# Lets the user who runs this through sudo or pkexec read one mouse and no other input
# device, with a udev rule that matches the mouse by what it is (bus, maker and model
# numbers, name, serial number), not by its event node number, which changes with boots.
#
#   sudo scripts/allow-mouse.sh PATH      PATH: the mouse as Corvalen shows it, such as
#                                         /dev/input/by-id/usb-Logitech_USB_Optical_Mouse-event-mouse
#   sudo scripts/allow-mouse.sh --allow-keyboard-reading PATH
#                                         the same for a device that has keyboard keys too,
#                                         such as a keyboard with a touchpad: the user then
#                                         reads everything typed on it
#   sudo scripts/allow-mouse.sh --remove  takes the access back
#
# One mouse per user: allowing another mouse replaces the rule. The rule makes the user
# the owner of the mouse's event node with read access only (mode 0460), and leaves the
# group (input) as it was. A rule that udev does not apply is taken back.
#
# Corvalen's window runs it through pkexec, whose polkit action names this one program and
# asks for an administrator's password: the user is then the one pkexec names (PKEXEC_UID),
# and the mouse must be given by its /dev/input/by-id or /dev/input/by-path link, as the
# window gives it. An event node's number can belong to another device by the time the
# password is typed; --allow-keyboard-reading is for sudo alone.
set -euo pipefail

RULES_DIR=/etc/udev/rules.d
# After the system's own rules (50-udev-default.rules gives input devices their group).
RULE_PREFIX=70-corvalen-mouse-
MODE=0460
BTN_LEFT=272
# The keys that typing needs: Enter, the digits 1 to 0, and the three rows of letters.
KEY_ENTER=28
DIGIT_KEYS=(2 3 4 5 6 7 8 9 10 11)
LETTER_KEYS=(16 17 18 19 20 21 22 23 24 25 30 31 32 33 34 35 36 37 38 44 45 46 47 48 49 50)

# The name to tell the user: the package installs this script as corvalen-allow-mouse on
# the PATH; from the source tree it is run by its path.
self=$0
[ "$(command -v "$(basename "$0")" 2>/dev/null)" = "$0" ] && self=$(basename "$0")

usage() {
  sed -n '6,12p' "$0" | sed 's/^# \{0,1\}//' | sed "s|scripts/allow-mouse.sh|$self|" >&2
  exit 2
}

fail() {
  echo "allow-mouse: $*" >&2
  exit 1
}

# The value as a udev match pattern and a comment may hold it: every byte other than
# these becomes "?", which matches one byte. Quotes, line breaks, "|" (udev's "or") and
# "*" or "[" (patterns) cannot widen the match or end the rule that way.
udev_safe() {
  printf '%s' "$1" | LC_ALL=C tr -c 'A-Za-z0-9 ._,:/()+-' '?'
}

# The input device's key capabilities into `key_words` (sysfs: hexadecimal words of the
# kernel's long, most significant first).
read_key_words() {
  key_words=()
  read -r -a key_words <"$1/capabilities/key" || true
  long_bits=$(getconf LONG_BIT)
}

# True if the key capabilities read include the key or button numbered $1.
has_key() {
  local index=$((${#key_words[@]} - 1 - $1 / long_bits))
  [ "$index" -ge 0 ] && (((0x${key_words[index]} >> ($1 % long_bits)) & 1))
}

# True if any of the keys numbered in the arguments is among the key capabilities read.
has_any_key() {
  local code
  for code in "$@"; do
    has_key "$code" && return 0
  done
  return 1
}

# What the key capabilities read have for typing, such as "letters, digits, Enter"; empty
# for none.
typing_keys() {
  local found=
  has_any_key "${LETTER_KEYS[@]}" && found+=", letters"
  has_any_key "${DIGIT_KEYS[@]}" && found+=", digits"
  has_key "$KEY_ENTER" && found+=", Enter"
  printf '%s' "${found#, }"
}

# The event nodes this user owns now, those an earlier rule gave them, into `owned`.
find_owned_nodes() {
  local node
  owned=()
  for node in /dev/input/event*; do
    if [ -c "$node" ] && [ "$(stat -c %u "$node")" = "$uid" ]; then
      owned+=("$node")
    fi
  done
}

# udev's default for an input event node whose owner no rule sets: root's; 0660 with a
# group, 0600 without.
reset_to_default() {
  chown 0 "$1"
  if [ "$(stat -c %g "$1")" = 0 ]; then chmod 0600 "$1"; else chmod 0660 "$1"; fi
}

# udev applies rules when devices come or change, but leaves an owner that no rule sets as
# it is. So the nodes the user owned go back to the default and every input event device
# is made to change: the rules in force now decide again, this one included, also for
# identical mice. An event that udev had begun before the reload still applies the old
# rules; what it gave the user, outside `matching`, is taken back afterwards.
# Returns 1, having said why, when udev does not do its part.
apply_rules() {
  local node
  if ! udevadm control --reload; then
    echo "allow-mouse: udev did not reload its rules (is systemd-udevd running?)" >&2
    return 1
  fi
  for node in "${owned[@]}"; do
    reset_to_default "$node"
  done
  if ! udevadm trigger --settle --action=change --subsystem-match=input --sysname-match='event*'; then
    echo "allow-mouse: udev did not apply the rules" >&2
    return 1
  fi
  for node in "${owned[@]}"; do
    if [ -c "$node" ] && [ "$(stat -c %u "$node")" = "$uid" ] &&
      ! printf '%s\n' "${matching[@]}" | grep -qxF -- "$node"; then
      reset_to_default "$node"
    fi
  done
}

# Run on the way out once the rule is in place: unless the script ends well, the rule goes
# again. Every node it may have changed and every node the user has now go back to udev's
# default, as udev cannot be trusted to have done what the rules say; udev, where it
# answers, then decides again without the rule.
take_back_rule_unless_done() {
  local status=$? node
  [ "$status" -ne 0 ] || return 0
  rm -f -- "$rule_file"
  find_owned_nodes
  owned+=("${matching[@]}")
  matching=()
  for node in "${owned[@]}"; do
    reset_to_default "$node" || true
  done
  apply_rules 2>/dev/null || true
  echo "allow-mouse: took the rule back: $rule_file is removed," \
    "and $user reads no input device through it." >&2
}

remove=
allow_keyboard_reading=
path=
for argument in "$@"; do
  case "$argument" in
    --remove) remove=yes ;;
    --allow-keyboard-reading) allow_keyboard_reading=yes ;;
    -*) usage ;;
    *)
      [ -z "$path" ] || usage
      path=$argument
      ;;
  esac
done
if [ -n "$remove" ]; then
  [ -z "$path$allow_keyboard_reading" ] || usage
else
  [ -n "$path" ] || usage
fi

[ "$(id -u)" -eq 0 ] || fail "run this with sudo, as the user who is to read the mouse"
if [ -n "${PKEXEC_UID:-}" ]; then
  through_pkexec=yes
  [[ "$PKEXEC_UID" =~ ^[0-9]+$ ]] || fail "unexpected PKEXEC_UID: $(udev_safe "$PKEXEC_UID")"
  user=$(id -nu -- "$PKEXEC_UID" 2>/dev/null) || fail "no user has the id $PKEXEC_UID"
else
  through_pkexec=
  user=${SUDO_USER:-}
  [ -n "$user" ] || fail "SUDO_USER is not set: run this with sudo from the account that is to read the mouse"
fi
# A user name as useradd makes them: nothing a rule or a command could read otherwise.
[[ "$user" =~ ^[A-Za-z_][A-Za-z0-9_.-]*[$]?$ ]] || fail "unexpected user name: $(udev_safe "$user")"
uid=$(id -u -- "$user" 2>/dev/null) || fail "no such user: $user"
[ "$uid" -ne 0 ] || fail "run this from the account that is to read the mouse, not as root"
rule_file="$RULES_DIR/$RULE_PREFIX$uid.rules"

if [ -n "$remove" ]; then
  if [ ! -e "$rule_file" ]; then
    echo "No mouse is allowed to $user by this script: nothing to remove."
    exit 0
  fi
  find_owned_nodes
  matching=()
  rm -f -- "$rule_file"
  echo "Removed $rule_file."
  apply_rules || exit 1
  echo "$user no longer reads any input device through it."
  exit 0
fi

if [ -n "$through_pkexec" ]; then
  [ -z "$allow_keyboard_reading" ] ||
    fail "--allow-keyboard-reading is for sudo alone: run this with sudo to allow a device with keyboard keys"
  if ! [[ "$path" =~ ^/dev/input/by-(id|path)/[^/]+$ ]] || [ ! -L "$path" ]; then
    fail "$path is no link under /dev/input/by-id or /dev/input/by-path: through pkexec only" \
      "those are taken (an event node's number can belong to another device by now)." \
      "Run this with sudo for an event node."
  fi
fi
[ -e "$path" ] || fail "no such device: $path"
node=$(readlink -f -- "$path")
if ! [[ "$node" =~ ^/dev/input/event[0-9]+$ ]] || [ ! -c "$node" ]; then
  fail "$path is not an input event device (expected /dev/input/by-id/..., /dev/input/by-path/... or /dev/input/eventN)"
fi
device=/sys/class/input/${node##*/}/device
[ -r "$device/name" ] || fail "the kernel knows no input device at $node"
read_attribute() { cat -- "$device/$1" 2>/dev/null || true; }
name=$(udev_safe "$(read_attribute name)")
read_key_words "$device"
has_key "$BTN_LEFT" || fail "$path has no left button: it is not a mouse"
# Whoever may read a device with these keys reads every password typed on it.
typing=$(typing_keys)
if [ -n "$typing" ] && [ -z "$allow_keyboard_reading" ]; then
  fail "$path (\"$name\") has keyboard keys ($typing): whoever may read it reads everything" \
    "typed on it. Choose a mouse, or give --allow-keyboard-reading to allow it all the same."
fi

bustype=$(read_attribute id/bustype)
vendor=$(read_attribute id/vendor)
product=$(read_attribute id/product)
for id in "$bustype" "$vendor" "$product"; do
  [[ "$id" =~ ^[0-9a-f]{4}$ ]] || fail "unexpected device id \"$(udev_safe "$id")\" in $device/id"
done
uniq=$(udev_safe "$(read_attribute uniq)")

match="SUBSYSTEM==\"input\", KERNEL==\"event*\", ATTRS{id/bustype}==\"$bustype\", ATTRS{id/vendor}==\"$vendor\", ATTRS{id/product}==\"$product\", ATTRS{name}==\"$name\""
[ -n "$uniq" ] && match="$match, ATTRS{uniq}==\"$uniq\""
rule="$match, OWNER=\"$uid\", MODE=\"$MODE\""

# The event nodes the rule matches: more than the chosen one where identical mice without
# serial numbers are connected, which cannot be told apart by what they are.
matching=()
for other in /sys/class/input/event*/device; do
  [ "$(cat "$other/id/bustype" "$other/id/vendor" "$other/id/product" 2>/dev/null)" = \
    "$(printf '%s\n' "$bustype" "$vendor" "$product")" ] || continue
  [ "$(udev_safe "$(cat "$other/name")")" = "$name" ] || continue
  [ -z "$uniq" ] || [ "$(udev_safe "$(cat "$other/uniq" 2>/dev/null)")" = "$uniq" ] || continue
  other=${other%/device}
  matching+=("/dev/input/${other##*/}")
done

find_owned_nodes
mkdir -p "$RULES_DIR"
temporary=$(mktemp "$RULES_DIR/.$RULE_PREFIX$uid.XXXXXX")
trap 'rm -f -- "$temporary"' EXIT
{
  echo "# Written by Corvalen's allow-mouse.sh: user $user (uid $uid) may read the mouse \"$name\"."
  echo "# Remove with: sudo $self --remove (run by that user)"
  echo "$rule"
} >"$temporary"
chmod 0644 "$temporary"
written=Wrote
[ -e "$rule_file" ] && written=Replaced
mv -f -- "$temporary" "$rule_file"
trap take_back_rule_unless_done EXIT

echo "$written $rule_file:"
echo "  $rule"
apply_rules || exit 1
# A udev daemon that has only just started (or reloaded) can still hand a change event the
# rules it had before; a second round settles that.
if [ "$(stat -c %u "$node")" != "$uid" ]; then
  sleep 0.5
  apply_rules || exit 1
fi
[ "$(stat -c %u "$node")" = "$uid" ] ||
  fail "udev did not give $node to $user: see udevadm test /sys/class/input/${node##*/}"
echo "$user may now read $path ($node, \"$name\"):"
echo "  $(stat -c '%A %U:%G' "$node") $node"
if [ -n "$typing" ]; then
  echo "Note: this device has keyboard keys ($typing): $user reads everything typed on it."
fi
if [ ${#matching[@]} -gt 1 ]; then
  echo "Note: ${#matching[@]} connected devices are this same model without a serial number" \
    "(${matching[*]}); the rule lets $user read each of them."
fi
echo "Take it back with: sudo $self --remove"

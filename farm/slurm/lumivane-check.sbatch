#!/usr/bin/env bash
# The last job of a shot, after every task of its array succeeded (submitted by lumivane-submit):
#
#   sbatch --dependency=afterok:ARRAY lumivane-check.sbatch FIRST-LAST OUTPUT-PATTERN
#
# Checks that every frame of the range exists and is whole: each file is read to its last pixel
# (iinfo --hash), and all frames have the size, channels and type of the first. It changes nothing.
# Exits 0 when the shot is complete, 1 with the list of what is wrong.
set -uo pipefail

range=${1:?usage: lumivane-check.sbatch FIRST-LAST OUTPUT-PATTERN}
pattern=${2:?usage: lumivane-check.sbatch FIRST-LAST OUTPUT-PATTERN}

say() { echo "lumivane-check: $*" >&2; }

# The file of frame N: a run of '#' in the file name becomes N padded with zeros to the run's length,
# a printf "%d" or "%0Wd" the same way (W digits).
frame_path() {
  local folder='' name=$pattern
  [[ $pattern == */* ]] && folder=${pattern%/*}/ name=${pattern##*/}
  if [[ $name =~ ^([^#]*)(#+)(.*)$ ]]; then
    printf '%s%s%0*d%s\n' "$folder" "${BASH_REMATCH[1]}" "${#BASH_REMATCH[2]}" "$1" "${BASH_REMATCH[3]}"
  elif [[ $name =~ ^(.*)%(0([0-9]+))?d(.*)$ ]]; then
    printf '%s%s%0*d%s\n' "$folder" "${BASH_REMATCH[1]}" "${BASH_REMATCH[3]:-0}" "$1" "${BASH_REMATCH[4]}"
  else
    say "'${pattern}' has no frame pattern"
    exit 2
  fi
}

frame_path "${range%-*}" >/dev/null
paths=()
for ((frame = ${range%-*}; frame <= ${range#*-}; ++frame)); do
  paths+=("$(frame_path "${frame}")")
done

# One iinfo per 200 frames prints each readable file's header line ("PATH : W x H, C channel, TYPE
# FORMAT") and, once every pixel has been decoded, "    SHA-1: <40 hex digits>". Files are listed in
# the order given; one that cannot be opened is left out.
declare -A header=() whole=()
for ((start = 0; start < ${#paths[@]}; start += 200)); do
  batch=("${paths[@]:start:200}")
  next=0 current=''
  while IFS= read -r line; do
    if [[ ${line} =~ ^\ {4}SHA-1:\ [0-9A-F]{40}$ ]]; then
      [[ -n ${current} ]] && whole[${current}]=1
    elif [[ ${line} != ' '* ]]; then
      # A header line names one of the files still to come; any other line is a message.
      current=''
      for ((k = next; k < ${#batch[@]}; ++k)); do
        candidate=${batch[k]}
        rest=${line:${#candidate}}
        if [[ ${line:0:${#candidate}} == "${candidate}" && ${rest} =~ ^\ +:\ (.*)$ ]]; then
          current=${candidate} next=$((k + 1))
          read -r -a words <<<"${BASH_REMATCH[1]}"
          header[${current}]=${words[*]}
          break
        fi
      done
    fi
  done < <(iinfo --hash "${batch[@]}" 2>/dev/null)
done

problems=0
reference=${header[${paths[0]}]-}
for ((i = 0; i < ${#paths[@]}; ++i)); do
  path=${paths[i]} frame=$((${range%-*} + i)) problem=''
  if [[ ! -f ${path} ]]; then
    problem="missing ${path}"
  elif [[ -z ${header[${path}]-} ]]; then
    problem="${path} is not an image that can be read"
  elif [[ -z ${whole[${path}]-} ]]; then
    problem="${path} is damaged: its pixels cannot all be read"
  elif [[ ${header[${path}]} != "${reference}" ]]; then
    problem="${path} is ${header[${path}]}, unlike frame ${range%-*} (${reference})"
  fi
  if [[ -n ${problem} ]]; then
    say "frame ${frame}: ${problem}"
    ((++problems))
  fi
done

if ((problems > 0)); then
  say "shot ${pattern} frames ${range}: ${problems} frame(s) missing or damaged"
  exit 1
fi
say "shot ${pattern} frames ${range}: every frame present and whole (${reference})"

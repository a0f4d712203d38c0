#!/usr/bin/env bash
# Typical mistakes of a first program, one at a time, in a small program that prices two bonds
# under a rate scenario: each mistake's messages must name the place (line) and the thing that
# is wrong, and the statement parser's must name the word that was probably meant. A case
# replaces one line of the program (or a data file) and lists texts the log must hold; a text
# that starts with '!' must not be in the log.
set -u
qor=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/scratch"
export QORUSER=$work/qoruser
printf 'InstID,notional,maturity,Holding\nZ1,100,2,1\nZ2,50,5,2\n' > "$work/data/zcb.csv"
printf 'InstID,notional,maturity,Holding\n1,100,2,1\n2,50,5,2\n' > "$work/data/numeric_ids.csv"
printf 'InstID,notional,maturity,Holding\nZ1,100,2,1\nZ2,50,two,2\nZ3,50,5,1\nZ4,50,7,1\n' > "$work/data/bad_cell.csv"
printf 'rate\n0.03\n' > "$work/data/mkt.csv"
# The program without mistakes; line numbers below refer to it.
program=(
  'proc import datafile="data/zcb.csv" out=work.zcb dbms=csv replace;'
  'run;'
  'proc import datafile="data/mkt.csv" out=work.mkt dbms=csv replace;'
  'run;'
  'proc zozu;'
  "  environment new=desk 'data/scratch';"
  '  declare instvars=(notional maturity) num var rfvars=(rate) num var;'
  '  method zcb kind=price;'
  '    _value_ = notional * exp(-rate * maturity);'
  '  endmethod;'
  '  instrument ZCB variables=(notional maturity Holding) methods=(price zcb);'
  '  instdata zcbs file=work.zcb type=ZCB format=simple;'
  '  sources book zcbs;'
  '  read book out=bookfile;'
  '  marketdata mkt file=work.mkt type=current;'
  '  scenario up rate = 0.01 abs;'
  '  project p1 portfolio=bookfile analysis=(up) marketdata=mkt;'
  '  runproject p1;'
  'run;'
)
failures=0
# run_case NAME LINE NEW-TEXT EXPECTED... (LINE 0: the program unchanged; NEW-TEXT "-" deletes the line)
run_case() {
  local name=$1 line=$2 text=$3; shift 3
  local i out=$work/$name.qor
  : > "$out"
  for i in "${!program[@]}"; do
    if [ $((i + 1)) -eq "$line" ]; then [ "$text" = "-" ] || printf '%s\n' "$text" >> "$out"
    else printf '%s\n' "${program[$i]}" >> "$out"; fi
  done
  (cd "$work" && "$qor" --msgids --log "$work/$name.log" --print /dev/null "$name.qor" > /dev/null 2>&1)
  local want ok=1
  for want in "$@"; do
    if [ "${want:0:1}" = "!" ]; then
      grep -qF -- "${want:1}" "$work/$name.log" && { echo "FAIL $name: the log holds: ${want:1}"; ok=0; }
    else
      grep -qF -- "$want" "$work/$name.log" || { echo "FAIL $name: the log lacks: $want"; ok=0; }
    fi
  done
  [ $ok = 1 ] || { echo "--- log of $name"; cat "$work/$name.log"; failures=$((failures + 1)); }
}

run_case clean 0 "" "Project p1 ran; 2 positions were valued" "!ERROR" "!WARNING"
# The statement parser: a near word is named instead of the whole list; a far one gets the list.
run_case statement_typo 16 '  scenaro up rate = 0.01 abs;' \
  'line 16, column 3: unknown statement "scenaro"' 'Did you mean "SCENARIO"?' '!Expected one of'
run_case keyword_typo 17 '  project p1 portfolio=bookfile analysis=(up) marketdta=mkt;' \
  'PROJECT statement at line 17, column 47: unknown keyword "marketdta"' 'Did you mean "MARKETDATA"?'
run_case keyword_swapped_letters 12 '  instdata zcbs flie=work.zcb type=ZCB format=simple;' \
  'unknown keyword "flie"' 'Did you mean "FILE"?'
run_case keyword_unlike_any 17 '  project p1 portfolio=bookfile analysis=(up) zqxwv=mkt;' \
  'unknown keyword "zqxwv"' 'Expected one of: ' '!Did you mean'
run_case keyword_of_another_statement 18 '  price portfolio=bookfile marketdata=mkt;' \
  'PRICE statement at line 18, column 28: unknown keyword "marketdata"' "!missing ';'"
run_case missing_semicolon 16 '  scenario up rate = 0.01 abs' "line 17" "missing ';' before"
# Methods: a refused statement is placed in the program file, not numbered inside the method.
run_case method_syntax 9 '    _value_ = notional * exp(-rate * maturity;' \
  "Expected ')' at line 9, column 46" '!(statement '
run_case method_run_time_error 9 '    array a[2] (1 2); _value_ = notional * exp(-rate * maturity) * a[maturity];' \
  'Run-time error at line 9, column 23 of method ZCB' '!Run-time error in statement'
run_case method_variable_typo 9 '    _value_ = notionl * exp(-rate * maturity);' \
  'Variable NOTIONL is read by method zcb' 'METHOD statement at line 8, column 3'
run_case missing_endmethod 10 - 'METHOD statement at line 8, column 3 is not closed by ENDMETHOD'
# Objects named by statements: the message names the object, the note after it the line.
run_case dataset_typo 12 '  instdata zcbs file=work.zcbb type=ZCB format=simple;' \
  'The data set work.zcbb of the definition zcbs was not found' 'INSTDATA statement at line 12' \
  'The data set work.zcbb of position data set zcbs' 'READ statement at line 14' '!The data set  of'
run_case undefined_analysis 17 '  project p1 portfolio=bookfile analysis=(up dwn) marketdata=mkt;' \
  'The analysis dwn was not found' 'PROJECT statement at line 17, column 3'
run_case unknown_project 18 '  runproject p9;' 'The project p9 was not found' 'RUNPROJECT statement at line 18'
run_case reserved_name 7 '  declare instvars=(notional maturity) num var rfvars=(rate vol) num var;' \
  'vol is a reserved name' 'DECLARE statement at line 7'
run_case measurement_level_out_of_range 7 '  declare instvars=(notional maturity) num var rfvars=(rate) num var mlevel=3;' \
  'MLEVEL=3 is not a measurement level: 1 (ratio) or 2 (interval)' 'The variable rate could not be stored' \
  'DECLARE statement at line 7'
run_case price_out_as_data_set 18 '  price portfolio=bookfile data=(mkt) out=work.prices;' \
  'OUT= of PRICE names the output object, a directory of result data sets, not a data set: work.prices is a two-level' \
  'PRICE statement at line 18' '!catalog entry'
run_case unknown_method 11 '  instrument ZCB variables=(notional maturity Holding) methods=(price zbc);' \
  'The method zbc named by the type ZCB could not be read' 'READ statement at line 14'
# Data: a column of the wrong type is reported once, as what it is; a column made character by a
# few bad cells says which, how many and where.
run_case wrong_type_column 1 'proc import datafile="data/numeric_ids.csv" out=work.zcb dbms=csv replace;' \
  'Column InstID of data set zcb (position data set zcbs) is numeric, but variable InstID is character' \
  'READ statement at line 14' '!is not in data set'
run_case few_bad_cells 1 'proc import datafile="data/bad_cell.csv" out=work.zcb dbms=csv replace;' \
  "column maturity is character: 1 of its 4 values are not numbers or dates, the first 'two' on line 3" \
  'Column maturity of data set zcb (position data set zcbs) is character, but variable maturity is numeric'
run_case global_statement_typo 1 'libnme x "data";' 'Statement LIBNME on line 1' 'Did you mean "LIBNAME"?'
[ $failures = 0 ] && echo "all cases passed"
exit $((failures > 0))

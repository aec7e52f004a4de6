@echo off
rem Rehearses this package on two simulated printers, with no printer attached: first the plan
rem (what the package would send; nothing is written), then the upgrade, then the plan again,
rem which shows both printers up to date. Start it from anywhere: rehearsal\rehearse.cmd
rem
rem vn818fw.exe here is the same program as in the folder above. VN818upgrade.dll beside it is
rem the printer simulator, not the maker's library: never copy it out of this folder.
rem rehearsal.ini cuts the wait times short for the simulated printers. A real printer needs
rem USB_WAIT_TIME=30000, MAIN_WAIT_TIME=60000, DSP_WAIT_TIME=30000 and TABLE_WAIT_TIME=10000
rem (milliseconds), as upgrade.ini in the folder above has them.
setlocal
pushd "%~dp0"

rem The simulated printers are described in bench.txt. What they are sent is kept from one run
rem of the tool to the next in printers-state.txt; each rehearsal starts from the older firmware.
set "VN818SIM_BENCH=%~dp0bench.txt"
set "VN818SIM_STATE=%~dp0printers-state.txt"
set VN818SIM_FAULTS=
set VN818SIM_IMAGES=
set VN818SIM_REPLAY=
if exist printers-state.txt del printers-state.txt

echo.
echo ===== Step 1 of 3: the plan. Nothing is written to the printers.
"%~dp0vn818fw.exe" rehearsal.ini --plan
set status=%errorlevel%
echo ===== Step 1 of 3: the plan ended with exit status %status%.
if not "%status%"=="0" goto failed
pause

echo.
echo ===== Step 2 of 3: the upgrade of both simulated printers.
"%~dp0vn818fw.exe" rehearsal.ini
set status=%errorlevel%
echo ===== Step 2 of 3: the upgrade ended with exit status %status%.
if not "%status%"=="0" goto failed
pause

echo.
echo ===== Step 3 of 3: the plan again. Both printers are up to date now.
"%~dp0vn818fw.exe" rehearsal.ini --plan
set status=%errorlevel%
echo ===== Step 3 of 3: the plan ended with exit status %status%.
if not "%status%"=="0" goto failed

echo.
echo ===== The rehearsal went through: all three steps ended with exit status 0.
popd
endlocal
rem Keeps a window opened by a double click until the result is read.
pause
exit /b 0

:failed
echo.
echo ===== The rehearsal FAILED at the step above (exit status %status%).
popd
endlocal
pause
exit /b 1

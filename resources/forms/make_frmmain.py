#!/usr/bin/env python3
"""Writes FrmMain.json, the settings window's design data, from the table
below and the art in ../art. Positions and sizes are twips; controls inside a
frame are placed relative to it ("Container"). Run from this folder after
changing the table or the art:  python3 make_frmmain.py"""
import base64
import json
import os

HERE = os.path.dirname(os.path.abspath(__file__))
ART = os.path.join(HERE, "..", "art")


def art(name):
    with open(os.path.join(ART, name), "rb") as f:
        return {"bytes": base64.b64encode(f.read()).decode("ascii")}


LEFT, RIGHT, CENTER = 0, 1, 2


def ctl(kind, left, top, width=None, height=None, **props):
    pairs = [["Kind", kind], ["Left", left], ["Top", top]]
    if width is not None:
        pairs += [["Width", width], ["Height", height]]
    pairs += [[k, v] for k, v in props.items()]
    return pairs


FORM = [
    ["Caption", "Settings - Velmora - By velmora.example.org"],
    ["BorderStyle", 1],          # fixed single
    ["MinButton", False],
    ["MaxButton", False],
    ["StartUpPosition", 2],      # centre of the screen
    ["Width", 5550],
    ["Height", 5400],
    ["Font", {"font": {"name": "Verdana", "size": 6.75, "bold": True, "italic": False,
                       "underline": False, "strikethrough": False, "weight": 700, "charset": 0}}],
    ["Icon", art("velmora.ico")],
]

CONTROLS = {
    "Frame2": ctl("Frame", 60, 60, 2625, 1965, Caption="Ping Settings", ForeColor=0x80000008),
    "Label1": ctl("Label", 90, 270, 885, 180, Container="Frame2", Caption="IP to Ping:", Alignment=RIGHT),
    "Text1": ctl("TextBox", 1020, 240, 1455, 300, Container="Frame2", Text="8.8.8.8", Alignment=CENTER),
    "Label2": ctl("Label", 90, 600, 885, 180, Container="Frame2", Caption="Ping Every:", Alignment=RIGHT),
    "Text2": ctl("TextBox", 1020, 570, 465, 300, Container="Frame2", Text="5", Alignment=CENTER),
    "Label3": ctl("Label", 1530, 630, 390, 180, Container="Frame2", Caption="Sec."),
    "Label4": ctl("Label", 90, 930, 885, 180, Container="Frame2", Caption="Bytes:", Alignment=RIGHT),
    "Text3": ctl("TextBox", 1020, 900, 465, 300, Container="Frame2", Text="32", Alignment=CENTER),
    "Label5": ctl("Label", 90, 1260, 885, 180, Container="Frame2", Caption="TTL:", Alignment=RIGHT),
    "Text4": ctl("TextBox", 1020, 1230, 465, 300, Container="Frame2", Text="255", Alignment=CENTER),
    "Label6": ctl("Label", 1530, 1290, 750, 180, Container="Frame2", Caption="(1 - 255)"),
    "Label7": ctl("Label", 90, 1590, 885, 180, Container="Frame2", Caption="Timeout:", Alignment=RIGHT),
    "Text5": ctl("TextBox", 1020, 1560, 465, 300, Container="Frame2", Text="2500", Alignment=CENTER),
    "Label8": ctl("Label", 1530, 1620, 480, 180, Container="Frame2", Caption="ms"),
    "Frame3": ctl("Frame", 60, 2070, 5415, 2655, Caption="Ping Monitor Settings", ForeColor=0x80000008),
    "Label10": ctl("Label", 105, 210, 1860, 180, Container="Frame3", Caption="Width: ", Alignment=CENTER),
    "ctlEBSlider1": ctl("ctlEBSlider", 60, 420, 1935, 225, Container="Frame3", Min=250, Max=3500, Value=1830),
    "Label11": ctl("Label", 105, 690, 1860, 180, Container="Frame3", Caption="Height: ", Alignment=CENTER),
    "ctlEBSlider2": ctl("ctlEBSlider", 60, 900, 1935, 225, Container="Frame3", Min=250, Max=3500, Value=720),
    "Label14": ctl("Label", 3360, 210, 1890, 180, Container="Frame3", Caption="Rounded Corner Size: ",
                   Alignment=CENTER),
    "ctlEBSlider3": ctl("ctlEBSlider", 3330, 420, 1935, 225, Container="Frame3", Min=1, Max=99, Value=20),
    "Label12": ctl("Label", 3390, 690, 1605, 225, Container="Frame3", Caption="Background Color: ",
                   Alignment=RIGHT),
    "Picture1": ctl("PictureBox", 4980, 690, 255, 225, Container="Frame3", BackColor=0x00000000),
    "Label13": ctl("Label", 3390, 960, 1605, 225, Container="Frame3", Caption="Text Color: ", Alignment=RIGHT),
    "Picture2": ctl("PictureBox", 4980, 960, 255, 225, Container="Frame3", BackColor=0x00FFFFFF),
    "Label15": ctl("Label", 3390, 1260, 1605, 225, Container="Frame3", Caption="Text Front: ", Alignment=RIGHT),
    "Command2": ctl("CommandButton", 4980, 1230, 255, 255, Container="Frame3", Caption="..."),
    "OptionTrans(3)": ctl("OptionButton", 60, 1230, 1425, 255, Container="Frame3", Caption="Normal", Value=True),
    "OptionTrans(2)": ctl("OptionButton", 60, 1500, 1695, 255, Container="Frame3", Caption="Blend To Desktop"),
    "OptionTrans(0)": ctl("OptionButton", 60, 1770, 3345, 255, Container="Frame3",
                          Caption="Enable Transparency (Non Ghost Mode):"),
    "ctlEBSlider4": ctl("ctlEBSlider", 3360, 1800, 1935, 225, Container="Frame3", Min=0, Max=255, Value=175),
    "OptionTrans(1)": ctl("OptionButton", 60, 2040, 3135, 255, Container="Frame3",
                          Caption="Enable Ghost Mode w/Transparency:"),
    "ctlEBSlider5": ctl("ctlEBSlider", 3360, 2070, 1935, 225, Container="Frame3", Min=0, Max=255, Value=175),
    "Check2": ctl("CheckBox", 90, 2340, 1455, 255, Container="Frame3", Caption="Always On Top", Value=0),
    "Label16": ctl("Label", 2760, 90, Caption="Tray Icon Definitions:", FontUnderline=True, AutoSize=True,
                   BackStyle=0),
    "Image1": ctl("Image", 2730, 300, 240, 240, Picture=art("latency-red.ico")),
    "Label17": ctl("Label", 3030, 330, Caption="- Pings 300ms or higher.", AutoSize=True, BackStyle=0),
    "Image2": ctl("Image", 2730, 570, 240, 240, Picture=art("latency-yellow.ico")),
    "Label18": ctl("Label", 3030, 600, Caption="- Pings 150ms to 299ms.", AutoSize=True, BackStyle=0),
    "Image3": ctl("Image", 2730, 840, 240, 240, Picture=art("latency-green.ico")),
    "Label19": ctl("Label", 3030, 870, Caption="- Pings 149ms or lower.", AutoSize=True, BackStyle=0),
    "aicAlphaImage1": ctl("aicAlphaImage", 3630, 240, 1920, 1920, Image=art("logo.png"), Props=5),
    "Label9": ctl("Label", 60, 4800, Caption="Current Version:", AutoSize=True),
    "Command1": ctl("CommandButton", 3150, 4800, 2325, 525, Caption="Save Settings"),
    "Check1": ctl("CheckBox", 60, 5070, 2505, 255, Caption="Start at Windows Startup", Value=0),
    "SysTrayMain": ctl("ctlSysTray", 2640, 5070, 270, 270, Visible=False, Icon=art("tray-design.ico"),
                       ToolTip="SysTrayMain"),
    "Timer1": [["Kind", "Timer"], ["Interval", 250], ["Enabled", False]],
    "menuMain": [["Kind", "Menu"], ["Caption", "Main"], ["Visible", False]],
    "MenuSettings": [["Kind", "Menu"], ["Container", "menuMain"], ["Caption", "Settings"]],
    "line1": [["Kind", "Menu"], ["Container", "menuMain"], ["Caption", "-"]],
    "MenuExit": [["Kind", "Menu"], ["Container", "menuMain"], ["Caption", "Exit"]],
}

with open(os.path.join(HERE, "FrmMain.json"), "w") as f:
    json.dump({"form": FORM, "controls": CONTROLS}, f, indent=1)
    f.write("\n")
print("FrmMain.json")
